// SPDX-License-Identifier: MIT
#include "tests/support/emulated_screen.h"

#include <vterm.h>

namespace {

// libvterm's palette: the dark eight are 0 or 224 in each channel, the
// bright eight 64 or 255, dark grey 128 in all three. A channel is lit from
// 192 on; a full channel, or a grey tint in one, makes the colour bright.
Hue HueOf(VTermScreen* screen, VTermColor colour, bool foreground)
{
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return Hue{.Red = true, .Green = true, .Blue = true};
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return Hue{};
    vterm_screen_convert_color_to_rgb(screen, &colour);
    const uint8_t channels[3] = {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
    bool bright = false;
    for (uint8_t c : channels) bright = bright || c >= 240 || (c > 0 && c < 192);
    return Hue{.Red = channels[0] >= 192, .Green = channels[1] >= 192, .Blue = channels[2] >= 192, .Bright = bright};
}

int PaletteIndex(const VTermColor& colour, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return 1000;  // an RGB colour: no test expects one
}

int RgbOf(VTermScreen* screen, VTermColor colour, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return colour.rgb.red << 16 | colour.rgb.green << 8 | colour.rgb.blue;
}

}  // namespace

ScreenCell ReadScreenCell(VTermScreen* screen, int row, int column)
{
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
    return ScreenCell{
        .Char = cell.chars[0],
        .Fg = PaletteIndex(cell.fg, true),
        .Bg = PaletteIndex(cell.bg, false),
        .FgHue = HueOf(screen, cell.fg, true),
        .BgHue = HueOf(screen, cell.bg, false),
        .FgRgb = RgbOf(screen, cell.fg, true),
        .BgRgb = RgbOf(screen, cell.bg, false),
        .Bold = cell.attrs.bold != 0,
        .Blink = cell.attrs.blink != 0,
        .Reverse = cell.attrs.reverse != 0,
        .Font = int(cell.attrs.font),
    };
}

// The cursor's look and the screen shown, as libvterm reports them.
struct EmulatedTerminalCallbacks {
    static int SetTermProp(VTermProp prop, VTermValue* val, void* user)
    {
        auto* t = static_cast<EmulatedTerminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) t->cursorVisible_ = val->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE) t->cursorShape_ = val->number;
        if (prop == VTERM_PROP_ALTSCREEN) t->altScreen_ = val->boolean;
        return 1;
    }
};

namespace {

// damage, moverect, movecursor, settermprop, bell, resize, sb_pushline,
// sb_popline.
const VTermScreenCallbacks TermPropCallbacks = {
    nullptr,
    nullptr,
    nullptr,
    EmulatedTerminalCallbacks::SetTermProp,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

EmulatedTerminal::EmulatedTerminal(int rows, int columns, bool utf8, bool lateWrap)
    : vt_(vterm_new(rows, columns)), columns_(columns), utf8_(utf8), lateWrap_(lateWrap)
{
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &TermPropCallbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

EmulatedTerminal::~EmulatedTerminal() { vterm_free(vt_); }

void EmulatedTerminal::Feed(std::string_view bytes)
{
    if (lateWrap_)
        vterm_input_write(vt_, bytes.data(), bytes.size());
    else
        FeedWrappingAtOnce(bytes);
    vterm_screen_flush_damage(screen_);
}

// libvterm always wraps late; a terminal that wraps at once is libvterm with
// a carriage return and a line feed after every character written in the
// last column. The bytes go in one at a time, and an escape sequence's own
// bytes write nothing.
void EmulatedTerminal::FeedWrappingAtOnce(std::string_view bytes)
{
    for (char ch : bytes) {
        uint8_t b = uint8_t(ch);
        bool glyphEnds = false;
        if (escape_ == 1) {
            escape_ = b == '[' ? 2 : (b >= 0x20 && b <= 0x2F) ? 3 : 0;
            csi_.clear();
        } else if (escape_ == 2) {
            if (b >= 0x40 && b <= 0x7E) {
                escape_ = 0;
                if (csi_ == "?7" && (b == 'h' || b == 'l')) margins_ = b == 'h';
            } else
                csi_ += char(b);
        } else if (escape_ == 3) {
            if (b >= 0x30 && b <= 0x7E) escape_ = 0;
        } else if (b == 0x1b) {
            escape_ = 1;
            utf8Left_ = 0;
        } else if (b < 0x20 || b == 0x7F) {
            utf8Left_ = 0;
        } else if (utf8_ && utf8Left_ > 0 && (b & 0xC0) == 0x80) {
            glyphEnds = --utf8Left_ == 0;
        } else {
            glyphColumn_ = CursorColumn() - 1;
            utf8Left_ = !utf8_ || b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
            glyphEnds = utf8Left_ == 0;
        }
        vterm_input_write(vt_, &ch, 1);
        if (glyphEnds && glyphColumn_ == columns_ - 1 && margins_) vterm_input_write(vt_, "\r\n", 2);
    }
}

ScreenCell EmulatedTerminal::Cell(int row, int column) const { return ReadScreenCell(screen_, row, column); }

int EmulatedTerminal::CursorRow() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int EmulatedTerminal::CursorColumn() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}
