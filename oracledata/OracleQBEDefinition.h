#pragma once
// The settings of query-by-example mode and one entry per field of the data
// set: whether the field takes a criterion, its matching options, the
// criterion text and a saved criterion. Names and options are stored with
// the form that holds the data set, as the binary property "QBEFieldDefs";
// the criteria are not.
//
// "QBEFieldDefs" (all integers signed 32-bit little-endian): version (5 when
// written), count, then per entry the name's length in bytes, the name
// (UTF-16 little-endian from version 5, one byte per character before), and
// one byte each for Enabled, PartialMatch, CaseInsensitive, WholeDay (from
// version 2), MatchAnywhere (from 3) and SoundsLike (from 4).

#include "Fields.h"
#include "Variant.h"

#include <QByteArray>
#include <QString>

#include <bitset>
#include <memory>
#include <vector>

class TOracleDataSet;
class TQBEDefinition;

class TQBEField {
public:
    explicit TQBEField(TQBEDefinition* definition) : definition_(definition) {}
    TQBEField(const TQBEField&) = delete;
    TQBEField& operator=(const TQBEField&) = delete;

    TQBEDefinition* Definition() const { return definition_; }
    QString FieldName;
    // False whenever the data set defines the field as a BLOB, memo,
    // graphic or LOB, whatever was set.
    bool Enabled() const;
    void SetEnabled(bool value);
    bool PartialMatch = false;
    bool MatchAnywhere = false;
    bool SoundsLike = false;
    bool CaseInsensitive = false;
    bool WholeDay = false;
    Variant SavedCriterion = Variant::Null();
    // The criterion kept here when the field cannot hold it itself.
    QString Criterion;

    // What query-by-example mode saves of the field while it lasts.
    bool SavedReadOnly = false;
    bool SavedRequired = false;
    plat::TFieldGetTextEvent SavedOnGetText;
    plat::TFieldSetTextEvent SavedOnSetText;
    plat::TFieldNotifyEvent SavedOnChange;
    std::bitset<256> SavedValidChars;
    int32_t SavedSize = 0;
    int32_t SavedDisplayWidth = 0;
    // Set while entries are matched to the field definitions.
    bool Present = false;

    // Operators are on: the definition allows them and the field is no wide
    // string field.
    bool OperatorsOn() const;
    QString GetCriterion() const;
    // Raises the field-not-found error for a name the data set lacks.
    void SetCriterion(const QString& text);
    // The handlers query-by-example mode gives a field.
    void FieldGetText(plat::TField* field, QString& text, bool displayText);
    void FieldSetText(plat::TField* field, const QString& text);
    void FieldChange(plat::TField* field);

private:
    TQBEDefinition* definition_;
    bool enabled_ = true;
};

class TQBEDefinition {
public:
    explicit TQBEDefinition(TOracleDataSet* dataSet) : dataSet_(dataSet) {}
    TQBEDefinition(const TQBEDefinition&) = delete;
    TQBEDefinition& operator=(const TQBEDefinition&) = delete;

    bool SaveQBEValues = true;
    bool AllowFileWildCards = true;
    // Colours in the data-aware controls' encoding; NoColor leaves a
    // control's own colour.
    static constexpr int32_t NoColor = 0x1FFFFFFF;
    int32_t QBEFontColor = NoColor;
    int32_t QBEBackgroundColor = NoColor;
    bool AllowOperators = false;
    // Set by the data set while it enters query-by-example mode.
    bool Busy = false;

    TOracleDataSet* DataSet() const { return dataSet_; }
    int Count() const { return int(fields_.size()); }
    TQBEField* Items(int index) const { return fields_.at(size_t(index)).get(); }
    // Ignoring case; nullptr.
    TQBEField* FieldByName(const QString& name) const;
    TQBEField* Add();
    void Clear() { fields_.clear(); }

    // The five settings and copies of the entries.
    void Assign(const TQBEDefinition& source);
    // Matches the entries to the data set's field definitions: new ones for
    // new definitions, none for removed ones. True when one was added.
    bool SyncFieldDefs();

    // The stored property. Reading replaces every entry; a version above 5
    // raises "Invalid version of QBEDefinition", and a count or length that
    // the bytes left cannot hold is refused before anything is allocated for
    // it ("Invalid QBEDefinition data").
    QByteArray WriteFieldDefs() const;
    void ReadFieldDefs(const QByteArray& bytes);
    // Whether the property is stored: without an ancestor when there is an
    // entry, else when the entries differ from the ancestor's in number,
    // names, Enabled or options.
    bool ShouldWriteFieldDefs(const TQBEDefinition* ancestor) const;

private:
    TOracleDataSet* dataSet_;
    std::vector<std::unique_ptr<TQBEField>> fields_;
};
