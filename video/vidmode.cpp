// Mode switch with 25 or 43 rows, BIOS video state save/restore, and the
// per-page cursor shapes.
#include "toolkit/vidmode.h"

#include <cstddef>

#include "toolkit/detect.h"
#include "calls.h"
#include "farmem.h"
#include "toolkit/vidbios.h"
#include "toolkit/vidscreen.h"

VidSavedRecord VidSaved[2] = {};
VidShapeTable VidShapes[2] = {};

namespace {

constexpr uint16_t kBdaSeg = 0x0040;
constexpr uint16_t kEquipLow = 0x0010;
constexpr uint16_t kEgaInfo = 0x0087;  // bit 0: BIOS does not emulate cursor shapes

constexpr uint16_t kEquipColour80 = 0x20;
constexpr uint16_t kEquipColour40 = 0x10;
constexpr uint16_t kEquipMono = 0x30;
constexpr uint16_t kEquipVideoBits = 0x30;

constexpr uint8_t kModelPcJr = 0xFD;

// The BIOS data-area video state, area by area, and where each lands in a
// saved record.
struct Area {
    uint16_t off;
    uint16_t size;
    size_t field;
};
constexpr Area kAreas[5] = {
    {0x0049, 30, offsetof(VidSavedRecord, area1)}, {0x0072, 2, offsetof(VidSavedRecord, area2)},
    {0x0084, 5, offsetof(VidSavedRecord, area3)},  {0x00A8, 4, offsetof(VidSavedRecord, area4)},
    {0x0100, 1, offsetof(VidSavedRecord, area5)},
};

void videoCall(uint16_t ax, uint16_t bx, uint16_t cx = 0, uint16_t dx = 0) {
    vid_detail::videoInt(vid_detail::Words{ax, bx, cx, dx});
}

bool colourAvailable() { return VidCga == 1 || VidModel == kModelPcJr || VidEga == 1 || VidPgc == 1; }

// The admission table: whether the machine can show the mode with the rows
// asked for, the display class it needs and the equipment bits that make the
// BIOS program that adapter.
bool admit(int16_t mode, int16_t rows, int16_t* cls, uint16_t* bits) {
    auto colour = [&] {
        *cls = 1;
        *bits = kEquipColour80;
        return true;
    };
    auto mono = [&] {
        *cls = 0;
        *bits = kEquipMono;
        return true;
    };
    switch (mode) {
        case 0:
        case 1:
        case 2:
        case 3: return colourAvailable() && colour();
        case 4:
        case 5:
        case 6: return rows == 25 && colourAvailable() && colour();
        case 7: return (VidMda == 0 || VidEga == 0) && mono();
        case 8:
        case 9:
        case 10: return VidModel == kModelPcJr && rows == 25 && colourAvailable() && colour();
        case 13:
        case 14: return rows == 25 && VidEga == 1 && colour();
        case 15: return VidEga == 0 && mono();
        case 16: return VidEga == 1 && colour();
        default: return false;  // 11, 12 and anything outside 0..16
    }
}

// Equipment bits of a mode's own row of the admission table; for a mode that
// has none (11, 12, above 16) those of the display class.
uint16_t ownBits(int16_t mode, int16_t cls) {
    switch (mode) {
        case 7:
        case 15: return kEquipMono;
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 8:
        case 9:
        case 10:
        case 13:
        case 14:
        case 16: return kEquipColour80;
        default: return cls == 0 ? kEquipMono : kEquipColour80;
    }
}

}  // namespace

int16_t VidSaveState(int16_t op, int16_t cls) {
    if ((op != 0 && op != 1) || (cls != 0 && cls != 1)) return 1;
    if (op == 1 && VidSaved[cls].valid == 0) return 1;
    const int16_t previous = VidIntsOff();
    uint8_t* record = reinterpret_cast<uint8_t*>(&VidSaved[cls]);
    for (const Area& a : kAreas) {
        const VidFar bios = VidFarReal(kBdaSeg, a.off);
        const VidFar own = vid_detail::own(record + a.field);
        if (op == 0)
            VidFarCopy(&bios, &own, a.size);
        else
            VidFarCopy(&own, &bios, a.size);
    }
    if (previous == 1) VidIntsOn();
    if (op == 0) {
        VidSaved[cls].page = VidPage;
        VidSaved[cls].valid = 1;
    }
    return 0;
}

int16_t VidSetMode(int16_t mode, int16_t rows) {
    if (rows != 25 && rows != 43) return -1;
    int16_t current = 0;
    const int16_t outgoing = VidGetMode(&current, nullptr, nullptr);
    VidDetect();

    int16_t target = 0;
    uint16_t bits = 0;
    if (mode == -1) {
        // The current mode as it is: its display class as the equipment word
        // tells it, the equipment bits its own row of the table gives. Bit 7
        // of AL is not part of the number: an EGA-class BIOS sets it when the
        // last mode set kept video memory.
        mode = int16_t(current & 0x7F);
        target = outgoing;
        bits = ownBits(mode, target);
    } else if (!admit(mode, rows, &target, &bits)) {
        return -1;
    }

    // 43 rows need the 8x8 font on the EGA-class adapter's display, and on a
    // colour one a 350-line (enhanced) monitor: switch settings 3 or 9.
    if (rows == 43) {
        if (VidEga != target) return -1;
        if (target == 1 && VidEgaSwitches != 3 && VidEgaSwitches != 9) return -1;
    }

    if (VidSaveState(0, outgoing) != 0) return -1;

    // The BIOS mode set programs the adapter that the equipment word names.
    uint16_t equip = vid_detail::equipmentWord();
    const uint16_t have = uint16_t(equip & kEquipVideoBits);
    if (have != bits && !(have == kEquipColour40 && bits == kEquipColour80)) {
        equip = uint16_t((equip & 0xFFCF) | bits);
        vid_detail::writeByte(kBdaSeg, kEquipLow, uint8_t(equip));
    }

    VidColour = target;

    if (VidEga == target) {
        // 43 rows: the BIOS must take cursor lines literally on the 8-line cell.
        const uint8_t info = vid_detail::readByte(kBdaSeg, kEgaInfo);
        const uint8_t want = uint8_t(rows == 43 ? (info | 0x01) : (info & ~0x01));
        if (want != info) vid_detail::writeByte(kBdaSeg, kEgaInfo, want);
    }

    videoCall(uint16_t(mode & 0xFF), 0);

    if (rows == 43) {
        if (mode <= 3 || mode == 7)
            videoCall(0x1112, 0x0000);  // 8x8 ROM font into block 0
        else
            videoCall(0x1123, 0x0003);  // 8x8 graphics font, 43 rows
        videoCall(0x1200, 0x0020);      // alternate print-screen routine
    }

    VidSetPage(0);
    VidShapes[target].valid = 0;
    VidGetShape(nullptr, nullptr, nullptr, nullptr);
    VidSaveState(0, target);
    return mode;
}

int16_t VidGetShape(int16_t* row, int16_t* column, int16_t* start, int16_t* end) {
    const vid_detail::Words c = vid_detail::cursorQuery(uint16_t(uint16_t(VidPage) << 8));
    const uint16_t cx = c.cx, dx = c.dx;
    if (row) *row = int16_t(dx >> 8);
    if (column) *column = int16_t(dx & 0xFF);
    const uint8_t ch = uint8_t(cx >> 8), cl = uint8_t(cx);

    int16_t active = 0;
    const int16_t cls = VidGetMode(nullptr, nullptr, &active);
    const VidShapeTable& table = VidShapes[cls];
    if (active != VidPage && table.valid != 0) {
        // The BIOS keeps one cursor type, that of the displayed page; a page
        // in the background has the shape last set for it.
        const VidShapeEntry& e = table.page[VidPage & 7];
        if (start) *start = e.start;
        if (end) *end = e.end;
        return e.hidden;
    }
    const int16_t s = int16_t(ch & 0x0F), e = int16_t(cl & 0x0F);
    // Bits 5 and 6 of the start line hide the cursor on the CRT controllers.
    const int16_t hidden = (ch & 0x60) != 0 ? 1 : 0;
    if (start) *start = s;
    if (end) *end = e;
    VidSetShape(hidden, s, e, 0);
    return hidden;
}

int16_t VidSetShape(int16_t hidden, int16_t start, int16_t end, int16_t scale) {
    int16_t active = 0;
    const int16_t cls = VidGetMode(nullptr, nullptr, &active);
    int16_t undo = 0;
    uint8_t info = 0;

    if (scale == 0) {
        // On 43 rows the BIOS must not rescale a shape given in lines of the
        // 8-line cell: its emulation is switched off for this one call.
        if (VidRows() == 43) {
            info = vid_detail::readByte(kBdaSeg, kEgaInfo);
            if ((info & 0x01) == 0) {
                info = uint8_t(info | 0x01);
                vid_detail::writeByte(kBdaSeg, kEgaInfo, info);
                undo = 1;
            }
        }
    } else {
        start = int16_t(start & 0x0F);
        end = int16_t(end & 0x0F);
        bool convert = false;
        if (!(cls == 0 && VidRows() != 43)) {
            VidDetect();
            if (VidEga != cls)
                convert = true;
            else if (VidRows() != 25)
                convert = true;
            else
                convert = (vid_detail::readByte(kBdaSeg, kEgaInfo) & 0x01) == 0;
        }
        if (convert) {
            // Lines of a 14-line cell onto the 8-line cell.
            if (start > 7) start = int16_t(start * 7 / 13);
            if (end > 7) end = int16_t(end * 7 / 13);
        }
    }

    VidShapeTable& table = VidShapes[cls];
    const VidShapeEntry entry{start, end, hidden};
    if (table.valid == 0) {
        for (VidShapeEntry& e : table.page) e = entry;
        table.valid = 1;
    } else {
        table.page[VidPage & 7] = entry;
    }

    if (VidPage == active) {
        const uint16_t chv = uint16_t((start & 0xFF) | (hidden ? 0x30 : 0));
        videoCall(0x0100, 0, uint16_t(((chv & 0xFF) << 8) | (end & 0xFF)));
    }

    if (undo == 1) vid_detail::writeByte(kBdaSeg, kEgaInfo, uint8_t(info & ~0x01));
    return hidden;
}

void VidModeResetState() {
    for (VidSavedRecord& r : VidSaved) r = VidSavedRecord{};
    for (VidShapeTable& t : VidShapes) t = VidShapeTable{};
}
