// The builder window's clause editors and the work the table boxes hand
// to the window: ticks, joins by dropping a row, double-clicks and the
// repaint after a box scrolled.

#include "QueryBuilderForm.h"

#include "QBDiagram.h"
#include "QBEditors.h"
#include "QBMessageBoxes.h"
#include "QBObjectBrowser.h"
#include "TableFrame.h"

#include "OracleSession.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QMimeData>
#include <QPointer>

namespace {

// While the model refills the views, the window's change handlers rest.
class UpdatingScope {
public:
    // Remembers the earlier value instead of clearing the flag at the end, so scopes can nest: a
    // refill that runs inside WhereEditChange leaves the flag true for the outer scope.
    explicit UpdatingScope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~UpdatingScope() { flag_ = was_; }

private:
    bool& flag_;
    bool was_;
};

// A field is used only while one of the builder's boxes still holds it:
// queued work may arrive after the box went.
bool isLiveField(const TQueryBuilder* builder, const TTableField* field)
{
    // The field's address is only compared, never read through, so a pointer to a field already
    // deleted can be passed in. A null builder or field counts as not live.
    if (!builder || !field)
        return false;
    for (const auto& table : builder->Tables)
        for (const auto& f : table->Fields)
            if (f.get() == field)
                return true;
    return false;
}

// The qualifier of a box's columns: its alias, else its table name.
QString boxQualifier(const TQueryTable* box)
{
    // A box without a FROM item gives an empty qualifier, and qualify then returns the bare column
    // name.
    if (!box || !box->ClauseItem)
        return QString();
    const TClauseItem& from = *box->ClauseItem;
    if (!from.Alias.isEmpty())
        return from.Alias;
    // A quoted name is case sensitive in SQL and is kept as written; only an unquoted one takes
    // the preferred item case.
    return from.Item.startsWith(u'"') ? from.Item : ApplyItemCase(from.Item);
}

QString qualify(const QString& qualifier, const QString& name)
{
    return qualifier.isEmpty() ? name : qualifier + u'.' + name;
}

// A box's row name as it is written in SQL: "*" and rowid stay words.
QString fieldSQLName(const QString& name)
{
    if (name == u"*" || name.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0)
        return ApplyItemCase(name);
    return QuoteDictionaryName(name);
}

// The name under which a FROM item names a schema object, without quotes
// and in upper case unless quoted, so that it compares with the dictionary.
QString dictionaryName(const QString& written)
{
    // Doubled quotes inside the name become single ones: "My""Tab" in quotes gives My"Tab, while a
    // plain emp gives EMP. The length check keeps a lone quote character from passing as a quoted
    // name.
    if (written.size() >= 2 && written.startsWith(u'"') && written.endsWith(u'"'))
        return written.mid(1, written.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return written.toUpper();
}

} // namespace

// For a column ENAME in a box with the alias E this gives E.ENAME, subject to the quoting and case
// rules of the helpers above. A null field gives an empty text.
QString TQueryBuilderForm::QualifiedName(const TTableField* field)
{
    if (!field)
        return QString();
    return qualify(boxQualifier(field->Table), fieldSQLName(field->Name));
}

// ---- the model refills the views

void TQueryBuilderForm::FieldGridFilled(const std::vector<TFieldGridRow>& rows, bool distinct)
{
    // Covers the whole method, so changes made here can be told from the user's by updating_. The
    // signal blocker below is narrower and silences the grid alone.
    UpdatingScope scope(updating_);
    const QList<int> selected = FieldGrid->PrepareGridRefill();
    {
        const QSignalBlocker block(FieldGrid);
        FieldGrid->clearContents();
        FieldGrid->setRowCount(int(rows.size()));
        for (int i = 0; i < int(rows.size()); ++i) {
            FieldGrid->SetCellText(i, 0, rows[size_t(i)].Field);
            FieldGrid->SetCellText(i, 1, rows[size_t(i)].Into);
        }
        // The row numbers date from before the refill, and the new list may be shorter, so those
        // past its end are passed over.
        for (int row : selected)
            if (row < FieldGrid->rowCount())
                FieldGrid->selectRow(row);
    }
    DistinctCheck->setChecked(distinct);
    // The current row is set from the event loop, after this refill has returned. The row travels
    // 1-based, as SetCurrentGridRow expects, and the QPointer covers a window destroyed in the
    // meantime.
    if (!selected.isEmpty())
        QMetaObject::invokeMethod(
            this, [self = QPointer(this), row = selected.first() + 1] {
                if (self)
                    self->SetCurrentGridRow(self->FieldGrid, row);
            },
            Qt::QueuedConnection);
    // The boxes' ticks follow the select list.
    if (Diagram)
        Diagram->RepaintDiagram();
}

// Works like FieldGridFilled, but column 0 carries the sort image and the item's text sits in
// column 1. The image is part of the data: ReadOrderByGrid takes the sort direction back from it.
void TQueryBuilderForm::OrderByGridFilled(const std::vector<TOrderByGridRow>& rows)
{
    UpdatingScope scope(updating_);
    const QList<int> selected = OrderByGrid->PrepareGridRefill();
    {
        const QSignalBlocker block(OrderByGrid);
        OrderByGrid->clearContents();
        OrderByGrid->setRowCount(int(rows.size()));
        for (int i = 0; i < int(rows.size()); ++i) {
            OrderByGrid->SetImage(i, rows[size_t(i)].Image);
            OrderByGrid->SetCellText(i, 1, rows[size_t(i)].Text);
        }
        for (int row : selected)
            if (row < OrderByGrid->rowCount())
                OrderByGrid->selectRow(row);
    }
    if (!selected.isEmpty())
        QMetaObject::invokeMethod(
            this, [self = QPointer(this), row = selected.first() + 1] {
                if (self)
                    self->SetCurrentGridRow(self->OrderByGrid, row);
            },
            Qt::QueuedConnection);
}

// Takes a 1-based row, so 3 means grid index 2. The call arrives queued and the grid may have
// shrunk since, hence the range check. NoUpdate moves the current cell without disturbing the
// selected rows; with no current column yet, column 0 is used.
void TQueryBuilderForm::SetCurrentGridRow(QTableWidget* grid, int row)
{
    if (!grid || row < 1 || row > grid->rowCount())
        return;
    const int column = std::max(0, grid->currentColumn());
    grid->selectionModel()->setCurrentIndex(grid->model()->index(row - 1, column), QItemSelectionModel::NoUpdate);
}

// ---- reading the grids back

void TQueryBuilderForm::ReadFieldGrid()
{
    // The builder's lists are rebuilt from nothing, in the order the rows are displayed, so a row
    // the user moved changes the order of the clause. The caller must have a builder; it is not
    // checked here.
    TSQLParts& parts = builder_->Parts;
    parts.Fields.Clear();
    parts.Into.Clear();
    for (int row : FieldGrid->DisplayedRows()) {
        // A row with a blank field is dropped together with its INTO text. Every row kept adds one
        // item to both lists, even when the INTO text is empty, so item n of Into belongs to item
        // n of Fields.
        if (FieldGrid->CellText(row, 0).trimmed().isEmpty())
            continue;
        TClauseItem* field = parts.Fields.Add();
        field->Text = FieldGrid->CellText(row, 0);
        ParseClauseItem(*field);
        // The parser splits off what stands before the dot as the owner. When that is no table of
        // this query it belongs to the expression, so PKG and FUNC are joined again as PKG.FUNC.
        if (!parts.IsTableReference(field->Owner)) {
            field->Item = field->Owner + u'.' + field->Item;
            field->Owner.clear();
        }
        TClauseItem* into = parts.Into.Add();
        into->Text = FieldGrid->CellText(row, 1);
        ParseClauseItem(*into);
    }
    parts.Modified = true;
}

void TQueryBuilderForm::ReadOrderByGrid()
{
    TSQLParts& parts = builder_->Parts;
    parts.OrderBy.Clear();
    for (int row : OrderByGrid->DisplayedRows()) {
        if (OrderByGrid->CellText(row, 1).trimmed().isEmpty())
            continue;
        TClauseItem* item = parts.OrderBy.Add();
        item->Text = OrderByGrid->CellText(row, 1);
        ParseClauseItem(*item);
        // The direction is kept in the item's Alias. The "up" image stands for descending and adds
        // the keyword only when the parsed text left the alias empty, so a direction typed by the
        // user is not replaced.
        if (OrderByGrid->Image(row) == u"up" && item->Alias.isEmpty())
            item->Alias = ApplyKeywordCase(QStringLiteral("desc"));
        if (!parts.IsTableReference(item->Owner)) {
            item->Item = item->Owner + u'.' + item->Item;
            item->Owner.clear();
        }
    }
    parts.Modified = true;
}

void TQueryBuilderForm::DeleteItemsItemClick()
{
    // The grid the menu was opened on decides. If the menu remembers neither grid, the active part
    // does: 4 is the ORDER BY grid, and any other value falls to the field grid.
    QWidget* component = qobject_cast<QWidget*>(GridPopupMenu->property("popupComponent").value<QObject*>());
    TQBGrid* grid = component == OrderByGrid ? static_cast<TQBGrid*>(OrderByGrid) : static_cast<TQBGrid*>(FieldGrid);
    if (component != OrderByGrid && component != FieldGrid)
        grid = activePart_ == 4 ? static_cast<TQBGrid*>(OrderByGrid) : static_cast<TQBGrid*>(FieldGrid);
    grid->DeleteSelectedRows();
}

void TQueryBuilderForm::FitGridColumns(QTableWidget* grid)
{
    // The last visible column takes the width the others leave. In the field grid that is column 0
    // while the INTO column is hidden; otherwise it is column 1.
    const bool intoShown = grid != FieldGrid || !grid->isColumnHidden(1);
    const int last = intoShown ? 1 : 0;
    QList<int> others;
    for (int c = 0; c < last; ++c)
        others << grid->columnWidth(c);
    // The viewport does not include the row header, so its width is added back to get the full
    // width and is also handed over on its own.
    const int rowBar = grid->verticalHeader()->isVisible() ? grid->verticalHeader()->width() : 0;
    const int width = FitLastColumnWidth(grid->viewport()->width() + rowBar, others, rowBar);
    // With the header's signals blocked, setting the width raises no sectionResized that could
    // lead back into the fitting. The width is at least 1, however narrow the grid is.
    const QSignalBlocker block(grid->horizontalHeader());
    grid->setColumnWidth(last, std::max(1, width));
}

void TQueryBuilderForm::SetIntoColumn(bool shown)
{
    builder_->IntoEnabled = shown;
    if (shown) {
        FieldGrid->setColumnHidden(1, false);
        // The field column gets its remembered width, but at most 60 percent of the grid, so INTO
        // keeps some room: in a grid 300 wide the limit is 180.
        FieldGrid->setColumnWidth(0, std::min(paneWidth(paFieldColumn), int(std::lround(FieldGrid->width() * 0.6))));
    } else {
        fieldColumnWidth_ = FieldGrid->columnWidth(0);
        FieldGrid->setColumnHidden(1, true);
    }
    FitGridColumns(FieldGrid);
}

// ---- drops

TQBDropSource TQueryBuilderForm::DropSourceOf(const QMimeData* data, TBrowserDrag& storage) const
{
    // For a browser drag the result points into storage, so storage must live as long as the
    // source is used. The browser's format is tried first, and a table box's row only when that
    // fails.
    TQBDropSource source;
    if (!data)
        return source;
    if (TBrowserDrag::FromMime(data, storage))
        source.Browser = &storage;
    else if (TTableField* field = TTableFrame::FieldFromMime(data, builder_))
        source.Field = field;
    return source;
}

bool TQueryBuilderForm::AcceptsDrag(QObject* target, const QMimeData* data) const
{
    TBrowserDrag drag;
    const TQBDropSource source = DropSourceOf(data, drag);
    if (source.Field)
        return true;
    if (!source.Browser)
        return false;
    // The WHERE editor takes a single column node from the browser, while the grids take any node
    // that has columns. Rows of a table box were accepted above for every target.
    return target == WhereEdit ? drag.IsColumnNode : drag.HasColumns;
}

QString TQueryBuilderForm::sessionUser() const
{
    TOracleSession* session = QBDM().Session;
    // Empty without a session, so callers must cope with an unknown user.
    return session ? session->LogonUsername() : QString();
}

// Null means either no match or more than one; AmbiguousName tells the two apart and is reset on
// each call, so read it before the next one. A missing owner on either side counts as the session
// user: for SCOTT, a box written as emp matches SCOTT and EMP. Name and owner must come in
// dictionary form, since only the box's side is converted.
TQueryTable* TQueryBuilderForm::FindBrowserTable(const QString& owner, const QString& name)
{
    builder_->AmbiguousName = false;
    const QString user = sessionUser().toUpper();
    TQueryTable* found = nullptr;
    for (const auto& box : builder_->Tables) {
        if (!box->ClauseItem || dictionaryName(box->ClauseItem->Item) != name)
            continue;
        const QString boxOwner = box->ClauseItem->Owner.isEmpty() ? user : dictionaryName(box->ClauseItem->Owner);
        const QString wanted = owner.isEmpty() ? user : owner;
        if (boxOwner != wanted)
            continue;
        if (found) {
            builder_->AmbiguousName = true;
            return nullptr;
        }
        found = box.get();
    }
    return found;
}

QStringList TQueryBuilderForm::DropTexts(const TQBDropSource& source, bool forWhere)
{
    if (source.Field)
        return {QualifiedName(source.Field)};
    // The first entry of Texts is the object's name as shown; the columns start at index 1.
    if (!source.Browser || source.Browser->Texts.isEmpty())
        return {};
    const TBrowserDrag& drag = *source.Browser;
    const QString shown = drag.Texts.first();
    TQueryTable* box = FindBrowserTable(drag.TableOwner, drag.TableName);
    // With two boxes of the same table there is no telling which alias is meant, so the user is
    // sent to the boxes themselves.
    if (!box && builder_->AmbiguousName) {
        QBErrorMessage(QStringLiteral("M-TABLEERROR1"),
                       QStringLiteral("There is more then one instance of %1,\r\nfields can not be dragged from the "
                                      "browser.\r\nSelect fields from the work area instead."),
                       {Variant(shown)});
        return {};
    }
    if (!box) {
        const QString id = forWhere ? QStringLiteral("M-ADDTABLE?") : QStringLiteral("M-TABLEERROR2");
        if (!QBConfirm(id, QStringLiteral("Table %1 is not part of this query.\r\nDo you want to add this table and "
                                          "fields to the Query?"),
                       {Variant(shown)}))
            return {};
        // The object's own owner and name, never the text shown: the owner
        // is written when it is not the user's own schema (or always, with
        // the table prefix preference).
        const QString user = sessionUser().toUpper();
        QString owner;
        if (!drag.TableOwner.isEmpty() && drag.TableOwner != user)
            owner = QuoteDictionaryName(drag.TableOwner);
        else if (QBPreferences().TablePrefix && !user.isEmpty())
            owner = QuoteDictionaryName(user);
        const QString name = QuoteDictionaryName(drag.TableName);
        // A WHERE drop extends the FROM list and then syncs the boxes; a grid drop lets the
        // diagram add the table, which can fail and ends the drop.
        if (forWhere) {
            builder_->Parts.SetFrom(qualify(owner, name), false);
            builder_->SyncTables(0, 0);
        } else {
            QString alias;
            if (!Diagram || !Diagram->AddTableToQuery(alias, owner, 0, 0, false, name))
                return {};
        }
        // Looked up again because the box did not exist before, and its qualifier is needed below.
        box = FindBrowserTable(drag.TableOwner, drag.TableName);
        if (!box)
            return {};
    }
    QStringList texts;
    const QString qualifier = boxQualifier(box);
    // Texts of EMP, ENAME and SAL over a box with the alias E give E.ENAME and E.SAL. An entry
    // holding just the object's name gives an empty list, though its table may have been added.
    for (int i = 1; i < drag.Texts.size(); ++i)
        texts << qualify(qualifier, fieldSQLName(drag.Texts[i]));
    return texts;
}

void TQueryBuilderForm::AddGridItems(QTableWidget* grid, const QStringList& texts, int row)
{
    TSQLParts& parts = builder_->Parts;
    auto add = [&](const QString& text, int position) {
        if (grid == FieldGrid)
            parts.AddFields(text, QString(), false, position);
        else
            parts.SetOrderBy(text, position, false);
    };
    // Inserted at a row from the last to the first, appended from the first
    // to the last: either way the texts keep their order.
    if (row >= 0) {
        // Positions are 1-based, so row 2 is position 3. Adding B and then A, both at position 3,
        // leaves A before B.
        for (int i = int(texts.size()) - 1; i >= 0; --i)
            add(texts[i], row + 1);
    } else {
        for (const QString& text : texts)
            add(text, -1);
    }
    if (grid == FieldGrid)
        builder_->FillFieldGrid();
    else
        builder_->FillOrderByGrid();
}

void TQueryBuilderForm::GridDragDrop(QTableWidget* grid, const TQBDropSource& source, int x, int y)
{
    if (!builder_ || source.IsEmpty())
        return;
    // The bracket opens before DropTexts, because that may already add a table to the query; the
    // table and its columns then belong to one change. EndChange is reached even if no text comes
    // back.
    BeginChange();
    const QStringList texts = DropTexts(source, false);
    if (!texts.isEmpty()) {
        // The row under the point, as displayed; none appends.
        int row = -1;
        if (auto* g = qobject_cast<TQBGrid*>(grid)) {
            const int data = g->RowAt(QPoint(x, y));
            // RowAt gives the row's index in the data, which differs from the displayed place once
            // rows were moved. The header turns it into the displayed place that the clause
            // positions follow.
            if (data >= 0)
                row = g->verticalHeader()->visualIndex(data);
        }
        AddGridItems(grid, texts, row);
        // AddGridItems has already filled the grid, so it is filled once more after duplicates are
        // removed.
        builder_->RemoveDuplicates();
        if (grid == FieldGrid)
            builder_->FillFieldGrid();
        else
            builder_->FillOrderByGrid();
    }
    EndChange();
}

void TQueryBuilderForm::InsertWhereText(const QString& text)
{
    const QString all = WhereEdit->text();
    int caret = WhereEdit->CaretPosition();
    QString insert = text;
    // With "x =y", the caret at 3 and the text E.SAL, both neighbours are non-blank, so " E.SAL "
    // goes in and gives "x = E.SAL y". At the start or end of the text no blank is added on that
    // side.
    if (caret > 0 && !all.at(caret - 1).isSpace())
        insert.prepend(u' ');
    if (caret < all.size() && !all.at(caret).isSpace())
        insert.append(u' ');
    // The caret counts characters, but Scintilla counts bytes, and the two differ as soon as the
    // text holds non-ASCII letters. Inserting does not move the caret, so it is set behind the new
    // text afterwards; several texts in a row then keep their order.
    WhereEdit->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, long(WhereEdit->BytePos(caret)));
    WhereEdit->insert(insert);
    WhereEdit->SetCaretPosition(caret + int(insert.size()));
}

void TQueryBuilderForm::WhereEditDragDrop(const TQBDropSource& source)
{
    if (!builder_ || source.IsEmpty())
        return;
    BeginChange();
    for (const QString& text : DropTexts(source, true))
        InsertWhereText(text);
    EndChange();
    WhereEdit->setFocus();
}

void TQueryBuilderForm::WhereEditChange()
{
    // Text set by a refill arrives here as well and must not be read back as an edit.
    if (updating_ || !builder_)
        return;
    {
        // Held while the model takes the text, so an update it sends back to the editor does not
        // enter this method again. It ends before BuildRelations.
        UpdatingScope scope(updating_);
        builder_->Parts.SetWhere(WhereEdit->text(), false, true);
    }
    builder_->BuildRelations();
}

void TQueryBuilderForm::AddToFieldListItemClick()
{
    if (TTableFrame* frame = TTableFrame::PopupFrame()) {
        TQBDropSource source;
        source.Field = frame->CurrentField();
        // The point -1, -1 lies on no row, so the field is appended. A box without a current field
        // leaves the source empty, and GridDragDrop returns before opening a change.
        GridDragDrop(FieldGrid, source, -1, -1);
    }
}

void TQueryBuilderForm::AddToOrderByItemClick()
{
    if (TTableFrame* frame = TTableFrame::PopupFrame()) {
        TQBDropSource source;
        source.Field = frame->CurrentField();
        GridDragDrop(OrderByGrid, source, -1, -1);
    }
}

// ---- what the table boxes hand to the window

void TQueryBuilderForm::PostRowsScrolled()
{
    QMetaObject::invokeMethod(
        this, [self = QPointer(this)] {
            if (self)
                self->RowsScrolled();
        },
        Qt::QueuedConnection);
}

void TQueryBuilderForm::RowsScrolled()
{
    if (Diagram && Diagram->PaintBox())
        Diagram->PaintBox()->update();
}

void TQueryBuilderForm::FieldChecked(TTableFrame*, TTableField* field)
{
    // Ticks set by a refill are ignored; only the user's own change the select list.
    if (updating_ || !builder_)
        return;
    BeginChange();
    if (field) {
        const QString text = QualifiedName(field);
        // Checked already holds the new state, so it decides between adding and removing. The text
        // must be built as for a drop, or RemoveFields would look for another spelling.
        if (field->Checked)
            builder_->Parts.AddFields(text, QString(), false, -1);
        else
            builder_->Parts.RemoveFields(text);
        builder_->FillFieldGrid();
    }
    EndChange();
}

void TQueryBuilderForm::PostJoinDrop(TTableField* dragged, TTableField* target)
{
    // The raw field pointers may be stale by the time the call runs, so JoinDropped checks both
    // before using them.
    QMetaObject::invokeMethod(
        this, [self = QPointer(this), dragged, target] {
            if (self)
                self->JoinDropped(dragged, target);
        },
        Qt::QueuedConnection);
}

void TQueryBuilderForm::JoinDropped(TTableField* dragged, TTableField* target)
{
    if (!isLiveField(builder_, dragged) || !isLiveField(builder_, target))
        return;
    BeginChange();
    // Dropping DEPTNO of box E on DEPTNO of box D adds the condition E.DEPTNO = D.DEPTNO; the
    // relations are then rebuilt from the clause.
    builder_->Parts.SetWhere(QualifiedName(dragged) + QStringLiteral(" = ") + QualifiedName(target), false, false);
    builder_->BuildRelations();
    EndChange();
}

void TQueryBuilderForm::PostFieldDoubleClicked(TTableField*, TTableFrame* frame)
{
    // Window and box are both guarded, as either may be gone before the call runs. The field is
    // not carried along; FieldDoubleClicked asks the box for its current one.
    QMetaObject::invokeMethod(
        this, [self = QPointer(this), box = QPointer<TTableFrame>(frame)] {
            if (self && box)
                self->FieldDoubleClicked(box);
        },
        Qt::QueuedConnection);
}

void TQueryBuilderForm::FieldDoubleClicked(TTableFrame* frame)
{
    if (!frame)
        return;
    TQBDropSource source;
    source.Field = frame->CurrentField();
    if (!isLiveField(builder_, source.Field))
        return;
    // The active part picks the clause: 1 the select list, 3 WHERE, 4 ORDER BY. For any other part
    // a double-click does nothing.
    switch (activePart_) {
    case 1:
        GridDragDrop(FieldGrid, source, -1, -1);
        break;
    case 3:
        WhereEditDragDrop(source);
        break;
    case 4:
        GridDragDrop(OrderByGrid, source, -1, -1);
        break;
    default:
        break;
    }
}
