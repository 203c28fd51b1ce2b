#pragma once
// What the diagram, the table boxes and the object browser ask of the
// builder window. The window implements it; the parts never include the
// window's own header, so each can be built and tested with a small stand-in.

#include <QString>

class QFont;
class QMenu;
class QWidget;
class TQueryBuilder;
class TTableField;
class TTableFrame;

class TQBWindow {
public:
    virtual ~TQBWindow() = default;

    virtual TQueryBuilder* Builder() const = 0;
    // Parent of the parts' dialogs and source of their font.
    virtual QWidget* WindowWidget() = 0;
    // Raised while the model refills the views; the parts' change handlers
    // then do nothing.
    virtual bool Updating() const = 0;
    // 0 none or the SQL page, 1 field list, 3 WHERE text, 4 ORDER BY list.
    virtual int ActivePart() const = 0;

    // The popup menus the parts hang on their controls.
    virtual QMenu* TablePopupMenu() = 0;
    virtual QMenu* FieldPopupMenu() = 0;

    // Window operations the table boxes call.
    virtual void UpdateFrameCaptions() = 0;
    virtual void ScrollBoxResize() = 0;

    // The window's messages. Posted ones run after the caller's event has
    // returned (queued); FieldChecked runs at once.
    virtual void PostRowsScrolled() = 0;                                        // diagram repaint
    virtual void FieldChecked(TTableFrame* frame, TTableField* field) = 0;      // tick or untick
    virtual void PostJoinDrop(TTableField* dragged, TTableField* target) = 0;   // join condition
    virtual void PostFieldDoubleClicked(TTableField* field, TTableFrame* frame) = 0; // to the active editor
};
