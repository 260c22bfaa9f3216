#include "toolkit/scrprint.h"

#include "scrpriv.h"
#include "toolkit/prim.h"
#include "toolkit/strfmt.h"
#include "toolkit/beep.h"

namespace {

constexpr int16_t kNoReselect = -2;
constexpr int16_t kControlLimit = 13;  // codes 0..13 are control characters
constexpr int16_t kFormatBufferSize = 256;

// The field of the call in progress, set up afresh by every entry point.
struct ScrField {
    int16_t row;           // row of the next cell
    int16_t column;        // column of the next cell
    int16_t cellsLeft;     // how many more cells the field accepts
    int16_t textOp;        // ScrOpTextCells, or ScrOpTextChars for attribute -1
    int16_t fillOp;        // ScrOpRepeatCells, or ScrOpRepeatChars for attribute -1
    int16_t reselect;      // entry to select again at the end, or -2
    int16_t controlLimit;  // 13, or 0 when the entry has ScrRawControls
};

ScrField gField = {0, 0, 0, ScrOpTextCells, ScrOpRepeatCells, kNoReselect, kControlLimit};
char gFormatBuffer[kFormatBufferSize];

const char kBlank[] = " ";

inline void output(int16_t op, int16_t count, const char* text) {
    ScrOutputHandler()(op, gField.row, gField.column, count, text, ScrAttrByte());
}

void ScrBeginField(int16_t row, int16_t column, int16_t length, int16_t attr) {
    if (row == -1 || column == -1) ScrGetCursor(&gField.row, &gField.column);
    if (row != -1) gField.row = row;
    if (column != -1) gField.column = column;
    gField.cellsLeft = length;
    if (attr == ScrCharsOnly) {
        gField.textOp = ScrOpTextChars;
        gField.fillOp = ScrOpRepeatChars;
    } else {
        gField.textOp = ScrOpTextCells;
        gField.fillOp = ScrOpRepeatCells;
    }
    // An index of 16 or more selects nothing, but its "previous" index is the
    // current one, so the end of the call reselects that.
    gField.reselect = attr >= 0 ? ScrSelectAttr(attr) : kNoReselect;
    // Decided by the entry now current, so an entry selected above counts.
    gField.controlLimit = (ScrAttrFlags() & ScrRawControls) ? 0 : kControlLimit;
}

void ScrEndField() {
    if (gField.reselect != kNoReselect) ScrSelectAttr(gField.reselect);
}

// Acts on one character with a repeat count.
void ScrPutChar(int16_t count, int16_t ch) {
    if (gField.cellsLeft <= 0) return;  // a full field ignores even a bell
    switch (ch) {
        case 7:  // bell
            for (int16_t i = 0; i < count; ++i) SyBell();
            break;
        case 8:  // backspace: stops at column 0
            gField.column = int16_t(gField.column - count);
            if (gField.column < 0) gField.column = 0;
            ScrSetCursor(gField.row, gField.column);
            break;
        case 9: {  // tab: blanks up to the next multiple of 8, or the field's end
            int16_t k = int16_t(8 - (gField.column & 7));
            if (k > gField.cellsLeft) k = gField.cellsLeft;
            output(gField.fillOp, k, kBlank);
            gField.column = int16_t(gField.column + k);
            gField.cellsLeft = int16_t(gField.cellsLeft - k);
            break;
        }
        case 10: {  // line feed: same column; below the last row the screen scrolls
            gField.row = int16_t(gField.row + count);
            const int16_t last = int16_t(ScrRows() - 1);
            if (gField.row > last) {
                ScrScrollUp(int16_t(gField.row - last));
                gField.row = last;
            }
            ScrSetCursor(gField.row, gField.column);
            break;
        }
        case 13:  // carriage return
            gField.column = 0;
            ScrSetCursor(gField.row, 0);
            break;
        default: {  // written as its glyph, 11 and 12 included
            const char one[2] = {char(ch), 0};
            output(gField.fillOp, count, one);
            gField.column = int16_t(gField.column + count);
            gField.cellsLeft = int16_t(gField.cellsLeft - count);
            break;
        }
    }
}

// Writes at most n characters of the text: runs of ordinary characters go to
// the handler in one call each, control characters one by one.
const char* ScrWriteText(int16_t n, const char* text) {
    for (;;) {
        if (gField.cellsLeft <= 0) return text;
        int16_t k = StrRunAbove(gField.controlLimit, text);
        if (k > 0) {
            if (k > n) k = n;
            if (k > gField.cellsLeft) k = gField.cellsLeft;
            output(gField.textOp, k, text);
            text += k;
            n = int16_t(n - k);
            gField.cellsLeft = int16_t(gField.cellsLeft - k);
            gField.column = int16_t(gField.column + k);
        }
        if (*text == 0 || n <= 0) return text;
        const auto ch = static_cast<unsigned char>(*text++);
        ScrPutChar(1, ch);
        n = int16_t(n - 1);
    }
}

}  // namespace

void ScrPrintResetState() {
    gField = {0, 0, 0, ScrOpTextCells, ScrOpRepeatCells, kNoReselect, kControlLimit};
    StrFill(gFormatBuffer, 0, kFormatBufferSize);
}

void ScrVPrintField(int16_t row, int16_t column, int16_t length, int16_t attr, const char* fmt,
                    const uint8_t* args) {
    ScrBeginField(row, column, length, attr);
    const char* text = fmt ? fmt : "";
    if (!(ScrAttrFlags() & ScrNoFormat) && StrIndex('%', text) >= 0) {
        // A null argument list reads as zeros.
        text = StrVFmt(gFormatBuffer, kFormatBufferSize, text, args);
    }
    if (ScrAttrFlags() & ScrNoMarkup) {
        ScrWriteText(gField.cellsLeft, text);
    } else {
        for (;;) {
            const int16_t i = StrIndex('^', text);
            if (i < 0) {
                ScrWriteText(gField.cellsLeft, text);
                break;
            }
            ScrWriteText(i, text);
            text += i + 1;
            char code = *text;
            if (code == 0) break;  // a caret that ends the text
            if (code >= 'a' && code <= 'z') code = char(code - 'a' + 'A');
            ++text;
            switch (code) {
                case 'B': ScrFlipToggles(ScrBlink); break;
                case 'H': ScrFlipToggles(ScrBright); break;
                case 'R': ScrFlipToggles(ScrReverse); break;
                case 'U': ScrFlipToggles(ScrUnderline); break;
                case '^': ScrPutChar(1, '^'); break;
                default: --text; break;  // the caret is dropped; the character is text
            }
        }
    }
    // Blank fill of the rest of a bounded field; the state is not advanced.
    if (length < ScrUnbounded && gField.cellsLeft > 0) output(gField.fillOp, gField.cellsLeft, kBlank);
    ScrEndField();
}

void ScrPrintAt(int16_t row, int16_t column, const char* fmt) {
    ScrVPrintField(row, column, ScrUnbounded, ScrKeepAttr, fmt, nullptr);
}

void ScrPrintField(int16_t row, int16_t column, int16_t length, int16_t attr, const char* fmt) {
    ScrVPrintField(row, column, length, attr, fmt, nullptr);
}

void ScrPaintField(int16_t row, int16_t column, int16_t length, int16_t attr) {
    ScrBeginField(row, column, length, attr);
    // A field of 0 or fewer cells recolours nothing (the handler's count is
    // 8-bit, so a negative count would otherwise reach 255 cells).
    const int16_t count = gField.cellsLeft > 0 ? gField.cellsLeft : 0;
    output(ScrOpRecolour, count, nullptr);
    ScrEndField();
}

void ScrRepeatChar(int16_t row, int16_t column, int16_t count, int16_t attr, int16_t ch) {
    ScrBeginField(row, column, count, attr);
    if (ch > gField.controlLimit) {
        // Count 0 reaches the handler as 0 (it writes nothing there); a
        // negative count is treated alike rather than as 8-bit 255 and below.
        const int16_t n = gField.cellsLeft > 0 ? gField.cellsLeft : 0;
        const char one[2] = {char(ch), 0};
        output(gField.fillOp, n, one);
    } else {
        if (ch == 9) gField.cellsLeft = 8;
        ScrPutChar(gField.cellsLeft, ch);
    }
    ScrEndField();
}
