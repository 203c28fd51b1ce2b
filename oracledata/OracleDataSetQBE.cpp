// Query by example: entering and leaving the mode (the fields take
// criteria instead of values, the data-aware controls are coloured and
// their length limits lifted, and all of it is put back afterwards), the
// criteria kept between uses, and the criteria applied to the data set's
// statement as a condition added to the main query's SQL. The text work is
// OracleQBE.h's; this file gathers what each field contributes and keeps
// the former SQL.

#include "OracleData.h"

#include "OracleDataSetSupport.h"
#include "OracleQBE.h"
#include "OracleQuery.h"

#include "Fields.h"

#include <QScopeGuard>

using namespace plat;

// Describes the query only while it has no fields yet, so once they are known a repeated call only
// copies names. ApplyQBE calls it for the describe alone and drops the list.
QStringList TOracleDataSet::activeColumnNames()
{
    TOracleQuery& query = activeQuery_ ? *activeQuery_ : *mainQuery_;
    if (query.FieldCount() == 0)
        query.Describe();
    QStringList names;
    names.reserve(query.FieldCount());
    for (int i = 0; i < query.FieldCount(); ++i)
        names << query.FieldName(i);
    return names;
}

// Works in three stages: the former SQL is put back, one entry is gathered per field that has a
// criterion, and the rewritten text is installed. When there is nothing to apply, the main query
// keeps the restored SQL and qbeRewritten_ stays false.
void TOracleDataSet::ApplyQBE()
{
    // Has to come first. It removes the condition and variables of an earlier call, so the copy
    // taken next is the SQL without criteria and conditions do not pile up from one call to the
    // next.
    RestoreQBESQL();
    const TStringList before = mainQuery_->SQL();
    activeColumnNames();

    const bool operators = qbeDefinition_.AllowOperators;
    std::vector<TQBEFieldCriterion> criteria;
    QString alias;
    bool aliasKnown = false;
    // The first entry is the rowid's and has no field.
    for (int i = 1; i < fieldInfo_.Count(); ++i) {
        TOracleFieldInfo* info = fieldInfo_.Items(i);
        TQBEField* qbe = info->QBEField;
        TField* field = info->Field;
        if (!qbe || !field)
            continue;
        // With operators the criterion comes from the definition entry. Without them only
        // SavedCriterion counts, so it must have been filled before this call.
        const QString criterion =
            operators ? qbe->GetCriterion() : (qbe->SavedCriterion.isClear() ? QString() : qbe->SavedCriterion.toString());
        if (criterion.isEmpty())
            continue;
        const bool attribute = info->Kind == TOracleFieldInfo::kAttribute;
        // The alias is looked up only when an attribute field carries a criterion, and is then
        // reused for the later ones.
        if (attribute && !aliasKnown) {
            alias = GetTableAlias();
            aliasKnown = true;
        }
        TQBEFieldCriterion c;
        c.Criterion = criterion;
        c.ColumnExpression = QBEColumnExpression(field->Origin, field->FieldName(), attribute, alias);
        c.ColumnName = attribute || info->ColumnName.isEmpty() ? c.ColumnExpression : info->ColumnName;
        // This is the position in the field information list, not in criteria. With criteria on
        // entries 2 and 5, the vector holds two elements whose indexes are 2 and 5.
        c.InfoIndex = i;
        c.DataType = field->DataType();
        c.Wide = info->Wide || info->IsUTF16 || info->IsUTF8;
        c.CharColumn = KeyVariableType(field) == SQLT_AVC;
        c.CharsetForm = info->CharsetForm;
        c.CharsetId = info->CharsetId;
        c.PartialMatch = qbe->PartialMatch;
        c.MatchAnywhere = qbe->MatchAnywhere;
        c.SoundsLike = qbe->SoundsLike;
        c.CaseInsensitive = qbe->CaseInsensitive;
        c.WholeDay = qbe->WholeDay;
        criteria.push_back(std::move(c));
    }
    if (criteria.empty())
        return;

    // The sink works on the main query itself, so variables can exist there before the rewritten
    // text does. That is why both ways out without a rewrite call RestoreQBESQL.
    TQueryQBEBindSink sink(*mainQuery_);
    QStringList lines;
    try {
        lines = ApplyQBEToSQL(before.Text(), criteria, TQBESettings{operators, qbeDefinition_.AllowFileWildCards},
                              sink);
    } catch (...) {
        // A criterion refused half-way leaves no variables of the ones
        // before it behind.
        RestoreQBESQL();
        throw;
    }
    if (lines.isEmpty()) {
        RestoreQBESQL();
        return;
    }
    // The former text has to be kept before SetSQL replaces it, because RestoreQBESQL has no other
    // source to put back.
    savedQBESQL_ = before;
    TStringList rewritten;
    for (const QString& line : lines)
        rewritten.Add(line);
    mainQuery_->SetSQL(rewritten);
    qbeRewritten_ = true;
    invalidateSQLCaches();
}

// Can be called when there is nothing to undo: variables are picked by their names, and the SQL is
// replaced only when its lines are recognised as rewritten.
void TOracleDataSet::RestoreQBESQL()
{
    qbeRewritten_ = false;
    // Runs from the last variable down, so that a deletion does not shift the indexes still to be
    // visited.
    for (int i = mainQuery_->VariableCount() - 1; i >= 0; --i) {
        const QString name = mainQuery_->VariableName(i);
        if (IsQBEVariableName(name))
            mainQuery_->DeleteVariable(name);
    }
    QStringList lines;
    for (int i = 0; i < mainQuery_->SQL().Count(); ++i)
        lines << mainQuery_->SQL()[i];
    // The lines decide, not the flag. SQL assigned since the rewrite, and not recognised as
    // rewritten, is therefore not overwritten with the older saved text.
    if (IsModifiedForQBE(lines)) {
        mainQuery_->SetSQL(savedQBESQL_);
        invalidateSQLCaches();
    }
}

// ---------------------------------------------------------------- entering and leaving the mode

namespace {

// Calls f(field, entry) for every field with its query-by-example entry; the
// first field information entry is the rowid's and has no field.
template <class F> void forEachCriterionField(TOracleFieldInfoList& infos, F f)
{
    for (int i = 1; i < infos.Count(); ++i) {
        TOracleFieldInfo* info = infos.Items(i);
        if (info->Field && info->QBEField)
            f(info->Field, info->QBEField);
    }
}

} // namespace

// On a closed data set only the flag changes, and neither fields nor controls are touched. On an
// open one, switching the mode off this way counts as a cancel, so OnCancelQBE gets its say.
void TOracleDataSet::SetQBEMode(bool value)
{
    if (value == qbeMode_)
        return;
    if (!Active()) {
        qbeMode_ = value;
        return;
    }
    if (value)
        EnterQBE(true);
    else
        LeaveQBE(true);
}

void TOracleDataSet::CheckNotQBE() const
{
    if (qbeMode_)
        throw Exception(OracleDataMessages::QBENotAllowed);
}

// Being in the mode already counts as allowed, ahead of all other tests. Otherwise the first
// obstacle found decides: it raises its message when raiseError is set and returns false when it
// is not.
bool TOracleDataSet::CanEnterQBE(bool raiseError)
{
    if (qbeMode_)
        return true;
    const auto refuse = [raiseError](const QString& message) {
        if (raiseError)
            throw Exception(message);
        return false;
    };
    if (IsCursorDataSet())
        return refuse(OracleDataMessages::QBECursor);
    // Entering empties the records, which would lose cached changes not yet applied. A record
    // still in edit or insert state counts as such a change.
    if (CachedUpdates && (UpdatesPending() || State() == dsEdit || State() == dsInsert))
        return refuse(OracleDataMessages::QBEPendingUpdates);
    if (NoMasterRecord())
        return refuse(OracleDataMessages::QBENoMaster);
    if (Detached())
        return refuse(OracleDataMessages::QBEDetached);
    return true;
}

// The insert argument says whether to empty the data set and open a record to type into. The order
// matters: field properties are saved and relaxed before Insert, criteria are filled in after it,
// and the controls follow last. With insert false the mode flag is left as the caller set it, and
// UpdateQBEControls acts on that.
void TOracleDataSet::EnterQBE(bool insert)
{
    CanEnterQBE(true);
    if (insert) {
        // Comes before the flag is set, so that an edit in progress is settled as an ordinary
        // record and not as criteria.
        CheckBrowseMode();
        qbeMode_ = true;
        if (records_)
            records_->Clear();
        try {
            First();
            try {
                Resync({});
            } catch (const std::exception&) {
                // The buffers show the empty data set either way.
            }
        } catch (const std::exception&) {
            // An empty data set has no first record to stand on.
        }
    }
    // In the designer the field properties stay untouched. LeaveQBE makes the same test, so it
    // puts back only what was saved here.
    if (!ComponentState().contains(csDesigning)) {
        const bool operators = qbeDefinition_.AllowOperators;
        forEachCriterionField(fieldInfo_, [operators](TField* field, TQBEField* qbe) {
            qbe->SavedReadOnly = field->ReadOnly;
            qbe->SavedRequired = field->Required;
            // A field whose entry is enabled becomes writable even if it was read-only before; the
            // others are locked. Required is dropped because a record of criteria may leave fields
            // blank.
            field->ReadOnly = !qbe->Enabled();
            field->Required = false;
            qbe->SavedValidChars = field->ValidChars;
            qbe->SavedSize = field->Size();
            qbe->SavedDisplayWidth = field->DisplayWidth();
            // LeaveQBE tests the same two switches, so they must have the same values on the way
            // out as on the way in.
            if (!operators || !qbe->OperatorsOn())
                return;
            qbe->SavedOnGetText = field->OnGetText;
            qbe->SavedOnSetText = field->OnSetText;
            qbe->SavedOnChange = field->OnChange;
            // The three handlers capture the entry by pointer, so it must live until LeaveQBE puts
            // the saved handlers back.
            field->OnGetText = [qbe](TField* f, QString& text, bool displayText) {
                qbe->FieldGetText(f, text, displayText);
            };
            field->OnSetText = [qbe](TField* f, const QString& text) { qbe->FieldSetText(f, text); };
            field->OnChange = [qbe](TField* f) { qbe->FieldChange(f); };
            // The criterion is held by the definition, not in the record, so
            // the field keeps its size (the record layout depends on it);
            // controls lose their length limit instead (UpdateQBEControls).
            if (field->Size() > 0 && field->DisplayWidth() < 1)
                field->SetDisplayWidth(field->Size());
            // Characters 32 to 255 become typable, so that a field which otherwise takes only
            // digits accepts comparison signs too. The control characters 0 to 31 stay out.
            field->ValidChars.reset();
            for (int c = 32; c < 256; ++c)
                field->ValidChars.set(size_t(c));
        });
    }
    if (insert) {
        try {
            Insert();
        } catch (const std::exception&) {
            // Without the record the mode shows nothing to type into.
        }
    }
    // Busy covers the filling of criteria, the BeforeQBE handler and the update of the controls.
    // The guard clears it even when the handler throws.
    qbeDefinition_.Busy = true;
    const auto idle = qScopeGuard([this] { qbeDefinition_.Busy = false; });
    if (qbeDefinition_.AllowOperators && !qbeDefinition_.SaveQBEValues)
        for (int i = 0; i < qbeDefinition_.Count(); ++i)
            qbeDefinition_.Items(i)->Criterion.clear();
    if (qbeDefinition_.SaveQBEValues)
        RestoreQBEValues();
    // Runs after the criteria are cleared or restored, so the handler finds them in their starting
    // state.
    if (BeforeQBE)
        BeforeQBE(this);
    UpdateQBEControls();
}

// The requery flag starts out true, so the data set is refreshed at the end unless an OnCancelQBE
// handler clears it. With cancel false neither the event nor the update of the controls happens
// here.
void TOracleDataSet::LeaveQBE(bool cancel)
{
    bool requery = true;
    if (cancel && OnCancelQBE)
        OnCancelQBE(this, requery);
    if (!ComponentState().contains(csDesigning)) {
        const bool operators = qbeDefinition_.AllowOperators;
        forEachCriterionField(fieldInfo_, [operators](TField* field, TQBEField* qbe) {
            field->ReadOnly = qbe->SavedReadOnly;
            field->Required = qbe->SavedRequired;
            if (!operators || !qbe->OperatorsOn())
                return;
            field->OnGetText = qbe->SavedOnGetText;
            field->OnSetText = qbe->SavedOnSetText;
            field->OnChange = qbe->SavedOnChange;
            qbe->SavedOnGetText = nullptr;
            qbe->SavedOnSetText = nullptr;
            qbe->SavedOnChange = nullptr;
            field->ValidChars = qbe->SavedValidChars;
            if (field->DisplayWidth() != qbe->SavedDisplayWidth)
                field->SetDisplayWidth(qbe->SavedDisplayWidth);
        });
    }
    // Ends the insert that EnterQBE began, while the mode flag is still set. The flag must drop
    // before UpdateQBEControls, which chooses between colouring and restoring by it.
    Cancel();
    qbeMode_ = false;
    if (cancel)
        UpdateQBEControls();
    DataEvent(deDataSetChange);
    if (requery)
        Refresh();
}

// ---------------------------------------------------------------- criteria kept between uses

void TOracleDataSet::StoreQBEValues()
{
    // Blob fields keep whatever SavedCriterion they had. An empty criterion is stored as null,
    // which ApplyQBE and RestoreQBEValues both treat as no criterion.
    forEachCriterionField(fieldInfo_, [](TField* field, TQBEField* qbe) {
        if (field->IsBlob())
            return;
        const QString text = qbe->GetCriterion();
        qbe->SavedCriterion = text.isEmpty() ? Variant::Null() : Variant(text);
    });
}

void TOracleDataSet::RestoreQBEValues()
{
    forEachCriterionField(fieldInfo_, [](TField*, TQBEField* qbe) {
        if (!qbe->Enabled() || qbe->SavedCriterion.isClear())
            return;
        // The try stands inside the visit of one field, so a refused criterion does not keep the
        // later fields from getting theirs.
        try {
            qbe->SetCriterion(qbe->SavedCriterion.toString());
        } catch (const std::exception&) {
            // A criterion the field no longer takes is left out.
        }
    });
}

// Acts only while a rewritten statement is in force; criteria that were saved but not applied
// survive the call. The data set is queried again only when it is open and outside the mode.
void TOracleDataSet::ClearQBEValues()
{
    if (!qbeRewritten_)
        return;
    for (int i = 0; i < qbeDefinition_.Count(); ++i) {
        TQBEField* qbe = qbeDefinition_.Items(i);
        qbe->SavedCriterion = Variant::Null();
        if (!qbe->GetCriterion().isEmpty())
            qbe->SetCriterion(QString());
    }
    RestoreQBESQL();
    if (Active() && !qbeMode_)
        Refresh();
}

// ---------------------------------------------------------------- the controls

namespace {

// The data-aware controls among the application's components and,
// recursively, what they own, each once.
QList<QPair<QObject*, IDataAwareControl*>> applicationControls()
{
    QList<QPair<QObject*, IDataAwareControl*>> out;
    const auto visit = [&out](QObject* object) {
        // A control can be reached both as a component and as a child of another one. Comparing
        // interface pointers keeps its first occurrence only.
        if (auto* control = dynamic_cast<IDataAwareControl*>(object))
            if (!std::any_of(out.cbegin(), out.cend(), [control](const auto& p) { return p.second == control; }))
                out.append({object, control});
    };
    const int count = ApplicationComponentCount();
    for (int i = 0; i < count; ++i) {
        QObject* component = ApplicationComponent(i);
        if (!component)
            continue;
        visit(component);
        for (QObject* child : component->findChildren<QObject*>())
            visit(child);
    }
    return out;
}

} // namespace

// Works in both directions, chosen by qbeMode_: on entry it records each control it changes, and
// on exit it puts back only the recorded ones. Length limits depend on AllowOperators, colours on
// the two colours of the definition.
void TOracleDataSet::UpdateQBEControls()
{
    if (ComponentState().contains(csDesigning))
        return;
    QList<QPair<QObject*, IDataAwareControl*>> linked;
    for (const auto& entry : applicationControls())
        if (entry.second->DataSource() && entry.second->DataSource()->DataSet() == this)
            linked.append(entry);
    // A control may be destroyed while the mode is on. Its interface pointer is then unusable, so
    // the guarded object pointer is tested before each restore.
    const auto alive = [](const QBEControl& c) { return !c.Object.isNull(); };

    if (qbeDefinition_.AllowOperators) {
        if (qbeMode_) {
            qbeLengthControls_.clear();
            for (const auto& [object, control] : linked)
                if (control->HasMaxLength()) {
                    // The former limit is recorded before it is lifted, because a criterion with
                    // an operator can be longer than a value of the field.
                    qbeLengthControls_.push_back({object, control, control->MaxLength()});
                    control->SetMaxLength(0);
                }
        } else {
            for (const QBEControl& c : qbeLengthControls_)
                if (alive(c))
                    c.Control->SetMaxLength(c.MaxLength);
        }
    }
    const int32_t font = qbeDefinition_.QBEFontColor;
    const int32_t background = qbeDefinition_.QBEBackgroundColor;
    if (font == TQBEDefinition::NoColor && background == TQBEDefinition::NoColor)
        return;
    if (qbeMode_) {
        // Lists that are not empty show that the colouring was already done, so a further call
        // within the mode does not record controls twice.
        if (!qbeFontControls_.empty() || !qbeColorControls_.empty())
            return;
        for (const auto& [object, control] : linked) {
            if (control->HasCaption())
                continue;
            if (control->HasDataField()) {
                // A control on a field that takes no criterion keeps its colours. A field name
                // without an entry does not exclude the control.
                const TQBEField* qbe = qbeDefinition_.FieldByName(control->DataField());
                if (qbe && !qbe->Enabled())
                    continue;
            }
            // A colour the user chose stays.
            if (background != TQBEDefinition::NoColor && control->Color() == colorWindow) {
                control->SetColor(background);
                // No former colour needs recording, hence the 0: only controls showing the
                // standard window colour are changed, so leaving sets that constant again. The
                // font colour works the same way.
                qbeColorControls_.push_back({object, control, 0});
            }
            if (font != TQBEDefinition::NoColor && control->FontColor() == colorWindowText) {
                control->SetFontColor(font);
                qbeFontControls_.push_back({object, control, 0});
            }
        }
    } else {
        if (font != TQBEDefinition::NoColor)
            for (const QBEControl& c : qbeFontControls_)
                if (alive(c))
                    c.Control->SetFontColor(colorWindowText);
        if (background != TQBEDefinition::NoColor)
            for (const QBEControl& c : qbeColorControls_)
                if (alive(c))
                    c.Control->SetColor(colorWindow);
        // The lists must be emptied here, or the next entry would take the colouring as already
        // done.
        qbeFontControls_.clear();
        qbeColorControls_.clear();
    }
}
