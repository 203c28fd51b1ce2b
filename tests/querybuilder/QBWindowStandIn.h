/*
 * Puts a TQueryBuilder, a diagram and, on request, an object browser into one widget that is both
 * the window and the builder's view. A test calls setQuery and then setColumns; the builder calls
 * back into the view methods, which redraw the diagram or keep the text. What a user does in a box
 * comes through the window methods, which store it in vectors and a counter for the test to read.
 * Nothing acts on a stored tick or join, so neither changes the query here.
 */
#pragma once
// A small builder window for the tests of the browser, the diagram and the
// table boxes: it implements what those parts ask of the window, records
// the window messages, and hosts a tree, a filter box and a diagram.

#include "QBDiagram.h"
#include "QBMessageBoxes.h"
#include "QBObjectBrowser.h"
#include "QBWindow.h"
#include "QueryBuilder.h"
#include "TableFrame.h"

#include <QComboBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace qbtest {

class StandInWindow : public QWidget, public TQBWindow, public TQueryBuilderView {
public:
    struct Tick {
        QString Field;
        bool Checked;
    };

    explicit StandInWindow(bool withBrowser = false)
    {
        resize(900, 600);
        // The builder can call back from here on, but diagram is null until it is made below.
        // Nothing in between may cause a repaint.
        builder.View = this;
        builder.Messages = &QBMessageBoxes();
        auto* layout = new QHBoxLayout(this);
        if (withBrowser) {
            auto* left = new QVBoxLayout;
            filterBox = new QComboBox(this);
            tree = new QTreeWidget(this);
            left->addWidget(filterBox);
            left->addWidget(tree);
            layout->addLayout(left, 1);
        }
        // The menus exist before the diagram, so the popup methods return real menus even if they
        // are asked while it is being built.
        tableMenu = new QMenu(this);
        fieldMenu = new QMenu(this);
        diagram = new TQBDiagram(this, this);
        layout->addWidget(diagram, 3);
        if (withBrowser)
            browser = std::make_unique<TQBObjectBrowser>(this, tree, filterBox);
    }
    // Members are destroyed after this body and the child widgets later still, in the QWidget
    // destructor. Clearing the view first keeps the builder from calling into a half-destroyed
    // window.
    ~StandInWindow() override { builder.View = nullptr; }

    // TQBWindow
    TQueryBuilder* Builder() const override { return const_cast<TQueryBuilder*>(&builder); }
    QWidget* WindowWidget() override { return this; }
    bool Updating() const override { return updating; }
    int ActivePart() const override { return 0; }
    QMenu* TablePopupMenu() override { return tableMenu; }
    QMenu* FieldPopupMenu() override { return fieldMenu; }
    void UpdateFrameCaptions() override { diagram->UpdateFrameCaptions(); }
    void ScrollBoxResize() override { diagram->ScrollBoxResize(); }
    void PostRowsScrolled() override { ++rowsScrolled; }
    // Copies the name and state instead of the pointer, so an entry keeps what was reported even
    // if the field changes afterwards.
    void FieldChecked(TTableFrame*, TTableField* field) override { ticks.push_back({field->Name, field->Checked}); }
    // Stores plain pointers to the fields. They are good until setColumns clears the fields of
    // their box.
    void PostJoinDrop(TTableField* dragged, TTableField* target) override { joins.push_back({dragged, target}); }
    void PostFieldDoubleClicked(TTableField* field, TTableFrame*) override { doubleClicked.push_back(field); }

    // TQueryBuilderView
    void FieldGridFilled(const std::vector<TFieldGridRow>&, bool) override { diagram->RepaintDiagram(); }
    void OrderByGridFilled(const std::vector<TOrderByGridRow>&) override {}
    void RepaintDiagram() override { diagram->RepaintDiagram(); }
    QString WhereEditText() const override { return whereText; }
    void SetWhereEditText(const QString& text) override { whereText = text; }
    void SetSQLText(const QString& text) override { sqlText = text; }
    // The browser is null in a window made without one, and also while its own constructor is
    // running.
    void FiltersChanged() override
    {
        if (browser)
            browser->FiltersChanged();
    }
    bool OKEnabled() const override { return true; }

    // A query of the given FROM and WHERE texts, its boxes made.
    void setQuery(const QString& from, const QString& where = QString())
    {
        builder.Parts.SetFrom(from, true);
        builder.Parts.SetWhere(where, false, true);
        builder.SyncTables(0, 0);
        builder.FillFieldGrid();
        builder.BuildRelations();
    }
    // Gives a box the rows of these columns (a table the session cannot
    // read has none), sized as the model sizes boxes, and rebuilds the joins.
    void setColumns(int index, const QStringList& columns)
    {
        TQueryTable* table = builder.GetTable(index);
        table->Fields.clear();
        for (const QString& c : columns)
            table->AddField(c);
        // With no columns there is nothing to separate, and the box has just the two rows "*" and
        // rowid.
        if (!columns.isEmpty())
            table->AddField(QStringLiteral("-"));
        table->AddField(QStringLiteral("*"));
        table->AddField(QStringLiteral("rowid"));
        // At most 15 rows count towards the height: three columns make 6 rows and a box that shows
        // them all, thirty columns still make a box of 15 rows, which then scrolls.
        table->Height = std::min(table->FieldCount(), 15) * (builder.Metrics.RowHeight + 1) + builder.Metrics.FrameOverhead;
        builder.FillFieldGrid();
        builder.BuildRelations();
        diagram->RepaintDiagram();
    }
    TTableFrame* frame(int index) { return diagram->FrameOf(builder.GetTable(index)); }

    TQueryBuilder builder;
    TQBDiagram* diagram = nullptr;
    QTreeWidget* tree = nullptr;
    QComboBox* filterBox = nullptr;
    std::unique_ptr<TQBObjectBrowser> browser;
    QMenu* tableMenu = nullptr;
    QMenu* fieldMenu = nullptr;
    bool updating = false;
    int rowsScrolled = 0;
    std::vector<Tick> ticks;
    std::vector<std::pair<TTableField*, TTableField*>> joins;
    std::vector<TTableField*> doubleClicked;
    QString whereText;
    QString sqlText;
};

} // namespace qbtest

