/*
 * Keeps one entry per field of a data set for query by example and moves criteria between those
 * entries and the fields. A criterion lives in the entry's Criterion while OperatorsOn() holds,
 * otherwise in the field's own value; GetCriterion and SetCriterion choose the place, and the two
 * text handlers make the same test. TQBEDefinition owns the entries, matches them to the field
 * definitions, copies them, and turns names and options into bytes and back. Entries reach the
 * data set through their definition.
 */
#include "OracleQBEDefinition.h"

#include "OracleData.h"

#include "Exception.h"

#include <QtEndian>

using namespace plat;

namespace {

// The field whose text its entry is setting (the handlers run on the thread
// of the user interface, one field at a time).
TField* fieldBeingSet = nullptr;

bool blobLikeType(TFieldType type)
{
    return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftOraBlob || type == ftOraClob;
}

// A reader of the stored bytes that refuses to read past their end.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
    qsizetype left() const { return bytes_.size() - pos_; }
    int32_t int32()
    {
        need(4);
        const int32_t v = qFromLittleEndian<int32_t>(bytes_.constData() + pos_);
        pos_ += 4;
        return v;
    }
    bool flag()
    {
        need(1);
        return bytes_.at(pos_++) != 0;
    }
    QByteArray take(qsizetype n)
    {
        need(n);
        QByteArray part = bytes_.mid(pos_, n);
        pos_ += n;
        return part;
    }
    [[noreturn]] static void invalid() { throw Exception(QStringLiteral("Invalid QBEDefinition data")); }

private:
    // Lengths from the stored bytes arrive here unchecked, so a negative one has to be refused as
    // well as one that is too large.
    void need(qsizetype n) const
    {
        if (n < 0 || n > left())
            invalid();
    }
    const QByteArray& bytes_;
    qsizetype pos_ = 0;
};

void putInt32(QByteArray& out, int32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

// ---------------------------------------------------------------- TQBEField

bool TQBEField::Enabled() const
{
    const TOracleDataSet* dataSet = definition_->DataSet();
    if (dataSet) {
        const int i = dataSet->FieldDefs().IndexOf(FieldName);
        if (i >= 0 && blobLikeType(dataSet->FieldDefs()[i]->DataType))
            return false;
    }
    return enabled_;
}

// What is stored is the outcome of Enabled(), so a field of a blob-like type stays off even if its
// definition later gets another type. FieldName must be set first, as the type is looked up by it.
void TQBEField::SetEnabled(bool value)
{
    enabled_ = value;
    enabled_ = Enabled();
}

bool TQBEField::OperatorsOn() const
{
    if (!definition_->AllowOperators)
        return false;
    const TOracleDataSet* dataSet = definition_->DataSet();
    const TOracleFieldInfo* info = dataSet ? FieldInfoByName(dataSet->FieldInfoList(), FieldName) : nullptr;
    return !(info && info->Wide);
}

QString TQBEField::GetCriterion() const
{
    if (OperatorsOn())
        return Criterion;
    const TOracleDataSet* dataSet = definition_->DataSet();
    TField* field = dataSet ? dataSet->FindField(FieldName) : nullptr;
    return field && !field->IsNull() ? field->AsString() : QString();
}

// With operators on only Criterion changes and the field keeps its value; the field is looked up
// first all the same, so that an unknown name raises its error in both cases.
void TQBEField::SetCriterion(const QString& text)
{
    TField* field = definition_->DataSet()->FieldByName(FieldName);
    if (OperatorsOn())
        Criterion = text;
    else if (!text.isEmpty())
        field->SetAsVariant(Variant(text));
    else
        field->SetText(text);
}

// The marker tells FieldChange that the change comes from this handler, so it is set before the
// field's value is touched.
void TQBEField::FieldSetText(TField* field, const QString& text)
{
    fieldBeingSet = field;
    if (!OperatorsOn())
        field->SetAsString(text);
    else
        SetCriterion(text);
}

// A value held by the field takes precedence and is copied to Criterion, so reading the text can
// change the entry; for an empty field the Criterion kept earlier is shown.
void TQBEField::FieldGetText(TField* field, QString& text, bool)
{
    if (!OperatorsOn()) {
        text = field->AsString();
        return;
    }
    const QString held = field->IsNull() ? QString() : field->AsString();
    if (!held.isEmpty())
        Criterion = held;
    text = GetCriterion();
}

// A change that did not come through FieldSetText replaces Criterion by the field's value, null
// giving an empty text. The marker is cleared either way, except while Busy.
void TQBEField::FieldChange(TField* field)
{
    if (definition_->Busy)
        return;
    if (fieldBeingSet != field)
        Criterion = field->IsNull() ? QString() : field->AsString();
    fieldBeingSet = nullptr;
}

// ---------------------------------------------------------------- TQBEDefinition

TQBEField* TQBEDefinition::FieldByName(const QString& name) const
{
    for (const auto& f : fields_)
        if (f->FieldName.compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

// Entries are held by pointer, so the address returned stays good when the vector grows; it ends
// with the entry, which Clear, Assign, ReadFieldDefs and SyncFieldDefs can remove.
TQBEField* TQBEDefinition::Add()
{
    fields_.push_back(std::make_unique<TQBEField>(this));
    return fields_.back().get();
}

void TQBEDefinition::Assign(const TQBEDefinition& source)
{
    if (&source == this)
        return;
    SaveQBEValues = source.SaveQBEValues;
    AllowFileWildCards = source.AllowFileWildCards;
    QBEFontColor = source.QBEFontColor;
    QBEBackgroundColor = source.QBEBackgroundColor;
    AllowOperators = source.AllowOperators;
    fields_.clear();
    for (const auto& from : source.fields_) {
        TQBEField* to = Add();
        to->FieldName = from->FieldName;
        to->SetEnabled(from->Enabled());
        to->PartialMatch = from->PartialMatch;
        to->MatchAnywhere = from->MatchAnywhere;
        to->SoundsLike = from->SoundsLike;
        to->CaseInsensitive = from->CaseInsensitive;
        to->WholeDay = from->WholeDay;
        to->Criterion = from->GetCriterion();
    }
}

// Every entry is unmarked, each definition then marks or creates its own, and what stays unmarked
// is erased. Surviving entries keep their options and criterion. The result tells of additions,
// not of removals.
bool TQBEDefinition::SyncFieldDefs()
{
    bool added = false;
    for (const auto& f : fields_)
        f->Present = false;
    const TFieldDefs& defs = dataSet_->FieldDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        TQBEField* entry = FieldByName(defs[i]->Name);
        if (!entry) {
            entry = Add();
            entry->FieldName = defs[i]->Name;
            entry->SetEnabled(true);
            added = true;
        }
        entry->Present = true;
    }
    for (size_t i = fields_.size(); i-- > 0;)
        if (!fields_[i]->Present)
            fields_.erase(fields_.begin() + qsizetype(i));
    return added;
}

// The order of the flags must match the reads in ReadFieldDefs. One field named "ID" gives 22
// bytes: 8 for version and count, 4 for the length, 4 for the name and 6 flags.
QByteArray TQBEDefinition::WriteFieldDefs() const
{
    QByteArray out;
    putInt32(out, 5);
    putInt32(out, int32_t(fields_.size()));
    for (const auto& f : fields_) {
        putInt32(out, int32_t(f->FieldName.size() * 2));
        for (QChar c : f->FieldName) {
            char b[2];
            qToLittleEndian(c.unicode(), b);
            out.append(b, 2);
        }
        out.append(char(f->Enabled()));
        out.append(char(f->PartialMatch));
        out.append(char(f->CaseInsensitive));
        out.append(char(f->WholeDay));
        out.append(char(f->MatchAnywhere));
        out.append(char(f->SoundsLike));
    }
    return out;
}

void TQBEDefinition::ReadFieldDefs(const QByteArray& bytes)
{
    // The old entries go first and the new ones are collected apart, so data that fails on the way
    // leaves the definition empty, not half filled.
    fields_.clear();
    Reader in(bytes);
    const int32_t version = in.int32();
    if (version > 5)
        throw Exception(QStringLiteral("Invalid version of QBEDefinition"));
    const int32_t count = in.int32();
    // Every entry takes at least its length and three flags.
    if (count < 0 || count > in.left() / 7)
        Reader::invalid();
    std::vector<std::unique_ptr<TQBEField>> read;
    for (int32_t i = 0; i < count; ++i) {
        auto f = std::make_unique<TQBEField>(this);
        const int32_t length = in.int32();
        const QByteArray name = in.take(length);
        if (version >= 5) {
            if (length % 2 != 0)
                Reader::invalid();
            QString text(length / 2, Qt::Uninitialized);
            for (int32_t k = 0; k < length / 2; ++k)
                text[k] = QChar(qFromLittleEndian<char16_t>(name.constData() + 2 * k));
            f->FieldName = text;
        } else {
            f->FieldName = QString::fromLatin1(name);
        }
        f->SetEnabled(in.flag());
        f->PartialMatch = in.flag();
        f->CaseInsensitive = in.flag();
        if (version > 1)
            f->WholeDay = in.flag();
        if (version > 2)
            f->MatchAnywhere = in.flag();
        if (version > 3)
            f->SoundsLike = in.flag();
        read.push_back(std::move(f));
    }
    fields_ = std::move(read);
}

// Entries are compared by position, so the same ones in another order count as a difference, and
// so do names differing only in case, which FieldByName treats as equal.
bool TQBEDefinition::ShouldWriteFieldDefs(const TQBEDefinition* ancestor) const
{
    if (!ancestor)
        return !fields_.empty();
    if (ancestor->fields_.size() != fields_.size())
        return true;
    for (size_t i = 0; i < fields_.size(); ++i) {
        const TQBEField& a = *fields_[i];
        const TQBEField& b = *ancestor->fields_[i];
        if (a.FieldName != b.FieldName || a.Enabled() != b.Enabled() || a.PartialMatch != b.PartialMatch ||
            a.MatchAnywhere != b.MatchAnywhere || a.SoundsLike != b.SoundsLike ||
            a.CaseInsensitive != b.CaseInsensitive || a.WholeDay != b.WholeDay)
            return true;
    }
    return false;
}
