#pragma once
// What code that walks the controls of a data set (query by example colours
// its controls and lifts their length limits) may ask of a data-aware
// control: its data source and data field, a maximum length, whether it
// shows a caption of its own, and its background and text colours. Colours
// are the system's stored values: RGB with red in the low byte, or a system
// colour (FF000000 + index: colorWindow, colorWindowText), or colorNone.
//
// The interface names no widget class, so that libraries without widgets
// can find controls among a program's objects (dynamic_cast from QObject).

#include <QString>

#include <cstdint>

class QWidget;

namespace plat {

class TDataSource;

using TColorValue = int32_t;
// The same values as the system's clWindow, clWindowText and clNone.
inline constexpr TColorValue colorWindow = TColorValue(0xFF000005u);
inline constexpr TColorValue colorWindowText = TColorValue(0xFF000008u);
inline constexpr TColorValue colorNone = 0x1FFFFFFF;

class IDataAwareControl {
public:
    virtual ~IDataAwareControl() = default;

    virtual QWidget* Widget() = 0;
    virtual TDataSource* DataSource() const = 0;
    // Controls that show one field name it; others have none.
    virtual bool HasDataField() const { return false; }
    virtual QString DataField() const { return {}; }
    // Controls whose text can be limited; 0 means no limit.
    virtual bool HasMaxLength() const { return false; }
    virtual int MaxLength() const { return 0; }
    virtual void SetMaxLength(int) {}
    // Controls that show a caption of their own (a check box) rather than
    // the field's value.
    virtual bool HasCaption() const { return false; }
    virtual TColorValue Color() const = 0;
    virtual void SetColor(TColorValue color) = 0;
    virtual TColorValue FontColor() const = 0;
    virtual void SetFontColor(TColorValue color) = 0;
};

} // namespace plat
