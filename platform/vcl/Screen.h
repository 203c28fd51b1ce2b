#pragma once
// The screen cursor of the application: one value for the whole program, as
// the class library's Screen.Cursor was. Anything other than crDefault is
// shown as Qt's override cursor; crDefault takes it away again.
//
// The cursor belongs to the GUI thread. Calls from other threads are
// ignored (a worker thread of a query must not change what the user sees
// under the pointer), and so are calls without a GUI application.

namespace plat {

using TCursor = int;

// The class library's cursor numbers, which stored properties carry.
enum : TCursor {
    crDefault = 0,
    crNone = -1,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crUpArrow = -10,
    crHourGlass = -11,
    crDrag = -12,
    crNoDrop = -13,
    crHSplit = -14,
    crVSplit = -15,
    crMultiDrag = -16,
    crSQLWait = -17,
    crNo = -18,
    crAppStart = -19,
    crHelp = -20,
    crHandPoint = -21,
    crSizeAll = -22,
};

class Screen {
public:
    static TCursor cursor();
    static void setCursor(TCursor cursor);
    // The hourglass on or off.
    static void setBusy(bool busy) { setCursor(busy ? crHourGlass : crDefault); }
    static bool isBusy() { return cursor() == crHourGlass; }
};

// Shows the hourglass (or another cursor) for its lifetime, then puts back
// the cursor that was there before.
class BusyCursor {
public:
    explicit BusyCursor(TCursor cursor = crHourGlass);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    TCursor saved_;
    bool active_;
};

} // namespace plat
