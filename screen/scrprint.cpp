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
    int16_t row;          // row of the next cell
    int16_t column;       // column of the next cell
    int16_t cellsLeft;    // how many more cells the field accepts
    int16_t textOp;       // ScrOpTextCells, or ScrOpTextChars for attribute -1
    int16_t fillOp;       // ScrOpRepeatCells, or ScrOpRepeatChars for attribute -1
    int16_t reselect;     // entry to select again at the end, or -2
    int16_t controlLimit; // 13, or 0 when the entry has ScrRawControls
};

ScrField g_field = {0, 0, 0, ScrOpTextCells, ScrOpRepeatCells, kNoReselect, kControlLimit};
char g_formatBuffer[kFormatBufferSize];

const char kBlank[] = " ";

inline void output(int16_t op, int16_t count, const char* text) {
    ScrOutputHandler()(op, g_field.row, g_field.column, count, text, ScrAttrByte());
}

void ScrBeginField(int16_t row, int16_t column, int16_t length, int16_t attr) {
    if (row == -1 || column == -1) ScrGetCursor(&g_field.row, &g_field.column);
    if (row != -1) g_field.row = row;
    if (column != -1) g_field.column = column;
    g_field.cellsLeft = length;
    if (attr == ScrCharsOnly) {
        g_field.textOp = ScrOpTextChars;
        g_field.fillOp = ScrOpRepeatChars;
    } else {
        g_field.textOp = ScrOpTextCells;
        g_field.fillOp = ScrOpRepeatCells;
    }
    // An index of 16 or more selects nothing, but its "previous" index is the
    // current one, so the end of the call reselects that.
    g_field.reselect = attr >= 0 ? ScrSelectAttr(attr) : kNoReselect;
    // Decided by the entry now current, so an entry selected above counts.
    g_field.controlLimit = (ScrAttrFlags() & ScrRawControls) ? 0 : kControlLimit;
}

void ScrEndField() {
    if (g_field.reselect != kNoReselect) ScrSelectAttr(g_field.reselect);
}

// Acts on one character with a repeat count.
void ScrPutChar(int16_t count, int16_t ch) {
    if (g_field.cellsLeft <= 0) return;  // a full field ignores even a bell
    switch (ch) {
    case 7:  // bell
        for (int16_t i = 0; i < count; ++i) SyBell();
        break;
    case 8:  // backspace: stops at column 0
        g_field.column = int16_t(g_field.column - count);
        if (g_field.column < 0) g_field.column = 0;
        ScrSetCursor(g_field.row, g_field.column);
        break;
    case 9: {  // tab: blanks up to the next multiple of 8, or the field's end
        int16_t k = int16_t(8 - (g_field.column & 7));
        if (k > g_field.cellsLeft) k = g_field.cellsLeft;
        output(g_field.fillOp, k, kBlank);
        g_field.column = int16_t(g_field.column + k);
        g_field.cellsLeft = int16_t(g_field.cellsLeft - k);
        break;
    }
    case 10: {  // line feed: same column; below the last row the screen scrolls
        g_field.row = int16_t(g_field.row + count);
        const int16_t last = int16_t(ScrRows() - 1);
        if (g_field.row > last) {
            ScrScrollUp(int16_t(g_field.row - last));
            g_field.row = last;
        }
        ScrSetCursor(g_field.row, g_field.column);
        break;
    }
    case 13:  // carriage return
        g_field.column = 0;
        ScrSetCursor(g_field.row, 0);
        break;
    default: {  // written as its glyph, 11 and 12 included
        const char one[2] = {char(ch), 0};
        output(g_field.fillOp, count, one);
        g_field.column = int16_t(g_field.column + count);
        g_field.cellsLeft = int16_t(g_field.cellsLeft - count);
        break;
    }
    }
}

// Writes at most n characters of the text: runs of ordinary characters go to
// the handler in one call each, control characters one by one.
const char* ScrWriteText(int16_t n, const char* text) {
    for (;;) {
        if (g_field.cellsLeft <= 0) return text;
        int16_t k = StrRunAbove(g_field.controlLimit, text);
        if (k > 0) {
            if (k > n) k = n;
            if (k > g_field.cellsLeft) k = g_field.cellsLeft;
            output(g_field.textOp, k, text);
            text += k;
            n = int16_t(n - k);
            g_field.cellsLeft = int16_t(g_field.cellsLeft - k);
            g_field.column = int16_t(g_field.column + k);
        }
        if (*text == 0 || n <= 0) return text;
        const auto ch = static_cast<unsigned char>(*text++);
        ScrPutChar(1, ch);
        n = int16_t(n - 1);
    }
}

}  // namespace

void ScrPrintResetState() {
    g_field = {0, 0, 0, ScrOpTextCells, ScrOpRepeatCells, kNoReselect, kControlLimit};
    StrFill(g_formatBuffer, 0, kFormatBufferSize);
}

void ScrVPrintField(int16_t row, int16_t column, int16_t length, int16_t attr, const char* fmt,
                    const uint8_t* args) {
    ScrBeginField(row, column, length, attr);
    const char* text = fmt ? fmt : "";
    if (!(ScrAttrFlags() & ScrNoFormat) && StrIndex('%', text) >= 0) {
        // A null argument list reads as zeros.
        text = StrVFmt(g_formatBuffer, kFormatBufferSize, text, args);
    }
    if (ScrAttrFlags() & ScrNoMarkup) {
        ScrWriteText(g_field.cellsLeft, text);
    } else {
        for (;;) {
            const int16_t i = StrIndex('^', text);
            if (i < 0) {
                ScrWriteText(g_field.cellsLeft, text);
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
    if (length < ScrUnbounded && g_field.cellsLeft > 0) output(g_field.fillOp, g_field.cellsLeft, kBlank);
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
    const int16_t count = g_field.cellsLeft > 0 ? g_field.cellsLeft : 0;
    output(ScrOpRecolour, count, nullptr);
    ScrEndField();
}

void ScrRepeatChar(int16_t row, int16_t column, int16_t count, int16_t attr, int16_t ch) {
    ScrBeginField(row, column, count, attr);
    if (ch > g_field.controlLimit) {
        // Count 0 reaches the handler as 0 (it writes nothing there); a
        // negative count is treated alike rather than as 8-bit 255 and below.
        const int16_t n = g_field.cellsLeft > 0 ? g_field.cellsLeft : 0;
        const char one[2] = {char(ch), 0};
        output(g_field.fillOp, n, one);
    } else {
        if (ch == 9) g_field.cellsLeft = 8;
        ScrPutChar(g_field.cellsLeft, ch);
    }
    ScrEndField();
}
