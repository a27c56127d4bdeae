// The custom-drawn button strip: flat blue buttons with cut corners, drawn by
// the host's paint routine and driven by the host's mouse events.
//
// Hosting contract: the host widget covers its client area, paints its
// background and then calls Paint() from its paintEvent; on mouse down, move
// and up it copies the pointer position into MouseX / MouseY, calls
// MouseDown() (down), MouseUp() (up) or nothing (move), and repaints.
//
// Two variants share records, states, colours, frame, face and hit rules:
// - TDLButtons, the program's strip: captions are owned Unicode texts,
//   measured at every paint in the painter's current font; a caption wider
//   than its button widens the button for good.
// - TDLButtonsDC, the updater's strip: captions are zero-terminated
//   Windows-1251 texts that the strip refers to, measured once with the
//   strip's font when the button is added; buttons never widen.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace kt {

// Colours of every strip (red, green, blue).
inline const QColor kButtonFrame{255, 255, 255};
inline const QColor kButtonFace{0, 136, 255};
inline const QColor kButtonFaceHover{0, 170, 255};
inline const QColor kButtonFacePressed{0, 153, 255};
inline const QColor kButtonShadow{85, 85, 85};

// A press and release over the same enabled button run its OnClick.
using ButtonClick = std::function<void()>;

namespace detail {

// Press, release and hit rules that both variants share. Button must have
// X, Y, Width, Height, OnClick, Down and Enabled.
template <class Button> class ButtonStrip {
public:
    // True when the pointer is strictly inside `b`: border pixels do not count.
    bool Inside(const Button& b) const {
        return b.X < MouseX && MouseX < b.X + b.Width && b.Y < MouseY && MouseY < b.Y + b.Height;
    }

    // Presses the first enabled button under the pointer, if any.
    void MouseDown() {
        for (std::size_t i = 0; i < Buttons.size(); ++i) {
            Button& b = Buttons[i];
            if (!b.Enabled || !Inside(b)) {
                continue;
            }
            b.Down = true;
            Pressed = static_cast<int>(i);
            Pressing = true;
            return;
        }
    }

    // Ends a press. A release inside the pressed button runs its handler; a
    // release elsewhere runs nothing and leaves that button looking pressed
    // until it is pressed and released again.
    void MouseUp() {
        if (!Pressing) {
            return;
        }
        Pressing = false;
        if (Pressed >= 0 && static_cast<std::size_t>(Pressed) < Buttons.size()) {
            Button& b = Buttons[static_cast<std::size_t>(Pressed)];
            if (Inside(b) && b.OnClick) {
                b.Down = false;
                // Copied first: a handler may add buttons, which moves the record.
                ButtonClick click = b.OnClick;
                Pressed = -1;
                click();
                return;
            }
        }
        Pressed = -1;
    }

    std::int32_t Count() const { return static_cast<std::int32_t>(Buttons.size()); }

    bool Pressing = false;
    // Index of the button under the press in progress, -1 for none. An index
    // rather than a pointer, because adding a button may move the records.
    int Pressed = -1;
    std::int32_t MouseX = -1;
    std::int32_t MouseY = -1;
    std::vector<Button> Buttons;
};

} // namespace detail

struct TDLButton {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0; // grows when the caption does not fit
    std::int32_t Height = 0;
    QString Caption;
    ButtonClick OnClick;
    bool Down = false;
    bool Enabled = true; // a disabled button is neither drawn nor hit
};

class TDLButtons : public detail::ButtonStrip<TDLButton> {
public:
    // Appends an enabled, released button without a handler.
    void AddButton(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                   const QString& caption);

    // Draws every enabled button. A caption wider than its button (in the
    // painter's current font) widens the button to that width + 10 first.
    // Captions are drawn in the painter's font face at size 10, bold, which
    // stays selected on the painter afterwards.
    void Paint(QPainter& canvas);
};

struct TDLButtonDC {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    const char* Caption = nullptr; // zero-terminated Windows-1251, not owned
    ButtonClick OnClick;
    bool Down = false;
    bool Enabled = true;
    std::uint16_t CaptionWidth = 0; // measured once, when the button is added
    std::uint16_t CaptionHeight = 0;
};

class TDLButtonsDC : public detail::ButtonStrip<TDLButtonDC> {
public:
    // `font` is the strip's font: captions are measured and drawn with it.
    explicit TDLButtonsDC(const QFont& font) : font_(font) {}

    // Appends an enabled, released button; `caption` must outlive the strip.
    void AddButton(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                   const char* caption);

    // Draws every enabled button; captions use the painter's pen colour (the
    // context's text colour) and the strip's font. The painter's pen, brush
    // and font are restored afterwards.
    void Paint(QPainter& dc);

    const QFont& Font() const { return font_; }

private:
    QFont font_;
};

// The white frame (a rectangle with cut corners) and the face of one button
// in `face`, as both variants draw them.
void DrawButtonBody(QPainter& p, int left, int top, int width, int height, const QColor& face);

// A line in a 1-pixel pen from (x1, y1) up to but not including (x2, y2);
// only horizontal and vertical lines are drawn.
void LineToExclusive(QPainter& p, int x1, int y1, int x2, int y2);

} // namespace kt
