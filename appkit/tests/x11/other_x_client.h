// Another client on the test's X display: it types through XTest and grabs keys of its own.
// Kept apart from the tests because the X headers define macros that clash with GoogleTest's.
#pragma once

#include <vector>

namespace ov::test {

class OtherXClient {
public:
    static constexpr unsigned kControlMask = 1u << 2;
    static constexpr unsigned kShiftMask = 1u << 0;

    OtherXClient();
    ~OtherXClient();
    OtherXClient(const OtherXClient&) = delete;
    OtherXClient& operator=(const OtherXClient&) = delete;

    [[nodiscard]] bool connected() const { return m_display != nullptr; }
    // Presses or releases the key with this X key code, as the keyboard would.
    void key(unsigned keycode, bool press);
    // Whether this client got the passive grab of the combination on the root window.
    bool grab(unsigned keycode, unsigned modifiers);
    void ungrab(unsigned keycode, unsigned modifiers);
    // A new unmapped window owned by `pid`, of the EWMH window type named (e.g. "DOCK"; empty:
    // none).
    unsigned long makeWindow(int pid, const char* type);
    // Places the window, fills it with one colour (0xRRGGBB) and shows it.
    void showWindow(unsigned long window, int x, int y, int width, int height, unsigned rgb);
    // Publishes the windows as the window manager's stacking list, bottom to top.
    void publishStacking(const std::vector<unsigned long>& windows);

private:
    void* m_display;
};

} // namespace ov::test
