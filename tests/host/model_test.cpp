// The host's view of the model: the active page it draws, the printer file
// behind int 17h, and the end through DOS function 4Ch.
#include "host/host.h"
#include "host/term.h"
#include "pc/pc.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

pc::Regs bios(uint8_t n, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::softInt(n, r);
    return r;
}

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class HostModel : public ::testing::Test {
protected:
    void SetUp() override {
        host::HostResetState();
        pc::boot(pc::Profile::Vga);
        pc::useVirtualClock(pc::DateTime{}, 1);
        char tmpl[] = "/tmp/ke-host-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        host::HostResetState();
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string dir_;
};

std::string rowText(const host::ScreenImage& s, int r) {
    std::string t;
    for (int c = 0; c < s.cols; ++c)
        t += char(s.chars[size_t(r * s.cols + c)] ? s.chars[size_t(r * s.cols + c)] : ' ');
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

TEST_F(HostModel, CaptureShowsTheActivePageAndItsCursor) {
    bios(0x10, 0x0200, 0x0000, 0, 0x0102);  // page 0 cursor to 1,2
    bios(0x10, 0x0941, 0x001F, 3);          // "AAA" in 1Fh
    bios(0x10, 0x0100, 0, 0x0C0D);
    host::ScreenImage s = host::captureModel();
    EXPECT_EQ(s.rows, 25);
    EXPECT_EQ(s.cols, 80);
    EXPECT_FALSE(s.mono);
    EXPECT_EQ(rowText(s, 1), "  AAA");
    EXPECT_EQ(s.attrs[size_t(80 + 2)], 0x1F);
    EXPECT_EQ(s.curRow, 1);
    EXPECT_EQ(s.curCol, 2);
    // The shape the VGA's controller draws: the BIOS's rescaling to the 16-line cell.
    EXPECT_EQ(s.curStart, 13);
    EXPECT_EQ(s.curEnd, 14);
    EXPECT_EQ(host::cursorLook(s), host::CursorLook::Underline);

    // Page 1 made active: its own cells and cursor show.
    bios(0x10, 0x0200, 0x0100, 0, 0x0500);
    bios(0x10, 0x0942, 0x0107, 1);
    bios(0x10, 0x0501);
    s = host::captureModel();
    EXPECT_EQ(rowText(s, 5), "B");
    EXPECT_EQ(rowText(s, 1), "");
    EXPECT_EQ(s.curRow, 5);
    EXPECT_EQ(s.curCol, 0);

    // A hidden cursor (CH bit 5).
    bios(0x10, 0x0100, 0, 0x2000);
    EXPECT_EQ(host::cursorLook(host::captureModel()), host::CursorLook::Hidden);
}

// A graphics mode's pixels are no cells: the picture says which mode it is,
// with no cursor.
TEST_F(HostModel, GraphicsModeIsNamedNotReadAsCells) {
    bios(0x10, 0x0004);
    bios(0x10, 0x0941, 0x0003, 40);  // a row of glyphs: pixel bytes in video memory
    host::ScreenImage s = host::captureModel();
    EXPECT_EQ(rowText(s, 0), "graphics mode 04h");
    EXPECT_EQ(rowText(s, 1), "");
    EXPECT_EQ(host::cursorLook(s), host::CursorLook::Hidden);
}

// The 8x8 font on the VGA's 400 lines: all 50 rows reach the picture, with
// the attribute controller's state (blink off: bright backgrounds).
TEST_F(HostModel, FiftyRowsAndTheAttributeController) {
    bios(0x10, 0x1112);
    bios(0x10, 0x0200, 0x0000, 0, 0x3100);  // row 49
    bios(0x10, 0x0945, 0x00CF, 1);          // 'E' bright white on bright red
    bios(0x10, 0x1003, 0x0000);             // blink off
    host::ScreenImage s = host::captureModel();
    EXPECT_EQ(s.rows, 50);
    EXPECT_EQ(rowText(s, 49), "E");
    EXPECT_EQ(s.charHeight, 8);
    EXPECT_FALSE(s.blink);
    EXPECT_EQ(host::cursorLook(s), host::CursorLook::Underline);
}

TEST_F(HostModel, FortyColumnsAndMonochrome) {
    bios(0x10, 0x0001);  // 40 x 25 colour text
    host::ScreenImage s = host::captureModel();
    EXPECT_EQ(s.cols, 40);
    EXPECT_EQ(s.rows, 25);

    pc::boot(pc::Profile::MdaOnly);
    bios(0x10, 0x0958, 0x0070, 1);
    s = host::captureModel();
    EXPECT_TRUE(s.mono);
    EXPECT_EQ(s.cols, 80);
    EXPECT_EQ(rowText(s, 0), "X");
    EXPECT_EQ(s.attrs[0], 0x70);
}

// The screen is what the CRT controller shows: from its start address on,
// which near the end of the adapter's memory runs on from its start (16K on
// the colour adapter, 4K on the monochrome one), and the cursor where the
// controller's cursor address meets its address counter.
TEST_F(HostModel, CaptureFollowsTheControllerAndWrapsInTheAdaptersMemory) {
    struct Case {
        pc::Profile p;
        uint16_t port, start;
        uint16_t lastCellOff, seg;
    };
    for (const Case& c : {Case{pc::Profile::CgaOnly, 0x3D4, 0x1FF0, 0x3FFE, 0xB800},
                          Case{pc::Profile::MdaOnly, 0x3B4, 0x07F0, 0x0FFE, 0xB000}}) {
        SCOPED_TRACE(pc::profileName(c.p));
        pc::boot(c.p);
        pc::poke(c.seg, c.lastCellOff, 'E');
        pc::poke(c.seg, 0x0000, 'S');
        pc::poke(c.seg, 0x0002, 'T');
        auto reg = [&c](uint8_t index, uint8_t v) {
            pc::out(c.port, index);
            pc::out(uint16_t(c.port + 1), v);
        };
        reg(0x0C, uint8_t(c.start >> 8));
        reg(0x0D, uint8_t(c.start));
        reg(0x0E, uint8_t((c.start + 81) >> 8));  // row 1, column 1 of the shown screen
        reg(0x0F, uint8_t(c.start + 81));
        host::ScreenImage s = host::captureModel();
        EXPECT_EQ(rowText(s, 0), "               EST");
        EXPECT_EQ(s.curRow, 1);
        EXPECT_EQ(s.curCol, 1);
        // A cursor address the counter does not reach in the frame: none.
        reg(0x0E, 0x00);
        reg(0x0F, 0x00);
        s = host::captureModel();
        EXPECT_EQ(s.curRow, -1);
        EXPECT_EQ(host::cursorLook(s), host::CursorLook::Underline);
        // The start back at 0: the page as the BIOS set it.
        reg(0x0C, 0x00);
        reg(0x0D, 0x00);
        s = host::captureModel();
        EXPECT_EQ(rowText(s, 0), "ST");
        EXPECT_EQ(s.curRow, 0);
        EXPECT_EQ(s.curCol, 0);
    }
}

TEST_F(HostModel, PrinterFileTakesTheBytesAndReportsFailure) {
    const std::string path = dir_ + "/lpt1.txt";
    host::usePrinterFile(path);
    // Nothing printed, no file.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    for (uint8_t b : {uint8_t('o'), uint8_t('k'), uint8_t(13), uint8_t(10)}) {
        pc::Regs r = bios(0x17, uint16_t(0x0000 | b), 0, 0, 0);
        EXPECT_EQ(pc::hi(r.ax), host::kPrinterOk);
    }
    EXPECT_EQ(readAll(path), "ok\r\n");
    // Appended, as paper keeps what was printed before.
    host::usePrinterFile(path);
    bios(0x17, 0x0021, 0, 0, 0);
    EXPECT_EQ(readAll(path), "ok\r\n!");

    // A file that cannot be written: the status says so, every time.
    host::usePrinterFile(dir_ + "/no/such/dir/lpt1.txt");
    for (int i = 0; i < 2; ++i) {
        pc::Regs r = bios(0x17, 0x0041, 0, 0, 0);
        EXPECT_EQ(pc::hi(r.ax), host::kPrinterFailed);
    }
}

// An untrapped error ends the program through DOS function 4Ch: the status
// is kept, the screen dump is written, and buffered standard output is not
// flushed.
TEST_F(HostModel, DosTerminateKeepsTheStatusAndDoesNotFlush) {
    const std::string keys = dir_ + "/keys.vt", dump = dir_ + "/screen.txt", out = dir_ + "/out.txt";
    { std::ofstream(keys) << "key F10\n"; }
    EXPECT_EXIT(
        {
            setenv("PC_TTY", "none", 1);
            setenv("PC_KEYS", keys.c_str(), 1);
            setenv("PC_DUMP", dump.c_str(), 1);
            setenv("PC_CLOCK", "virtual", 1);
            if (!std::freopen(out.c_str(), "w", stdout)) std::abort();
            host::hostStart();
            std::printf("never flushed");
            bios(0x10, 0x0E21);
            bios(0x21, 0x4CFE);
            std::abort();
        },
        ::testing::ExitedWithCode(254), "");
    EXPECT_EQ(readAll(out), "");
    std::string screen = readAll(dump);
    EXPECT_NE(screen.find("!"), std::string::npos) << screen;
}

}  // namespace
