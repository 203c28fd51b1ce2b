#pragma once
// The two small objects every Oracle data set owns and publishes: the
// sequence field, which fills a key field from an Oracle sequence, and the
// dictionary options, the switches that make the data set read the data
// dictionary (constraints, defaults, field kinds, formats, ranges, required
// fields, character sizes). What each switch does is done where the data set
// reads it; this unit holds the values and their setters' side effects.

#include "StringList.h"

#include <QString>

class TOracleDataSet;

enum TSequenceApplyMoment { amOnNewRecord, amOnPost, amOnServer };

class TSequenceField {
public:
    explicit TSequenceField(TOracleDataSet* dataSet) : dataSet_(dataSet) {}
    TSequenceField(const TSequenceField&) = delete;
    TSequenceField& operator=(const TSequenceField&) = delete;

    // The data set field that takes the sequence value, and the sequence
    // (possibly owner-qualified).
    QString Field;
    QString Sequence;
    TSequenceApplyMoment ApplyMoment = amOnPost;

    void Assign(const TSequenceField& source);
    TOracleDataSet* DataSet() const { return dataSet_; }

    // Both names are set.
    bool IsActive() const;
    // Gives the field its next sequence value when the field is null: runs
    // "select <Sequence>.nextval from dual" on the data set's work query.
    // Oracle errors (an unknown sequence, missing rights) reach the caller;
    // an unknown field raises the field-not-found error.
    void Apply();
    // Active, and the name is Field (compared in upper case).
    bool IsSequenceField(const QString& name) const;
    // The insert statement itself takes the value (amOnServer) for this field.
    bool IsServerField(const QString& name) const;

private:
    TOracleDataSet* dataSet_;
};

// Names of constraints left out of the client-side checks.
class TDisabledConstraints : public TStringList {
};

class TOracleDictionary {
public:
    explicit TOracleDictionary(TOracleDataSet* dataSet) : dataSet_(dataSet) {}
    TOracleDictionary(const TOracleDictionary&) = delete;
    TOracleDictionary& operator=(const TOracleDictionary&) = delete;

    bool EnforceConstraints = false;
    bool UseMessageTable = false;
    bool DefaultValues = false;
    bool DynamicDefaults = false;
    bool FieldKinds = false;
    bool RangeValues = false;

    const TDisabledConstraints& DisabledConstraints() const { return disabledConstraints_; }
    // Replaces the names in one update bracket.
    void SetDisabledConstraints(const TStringList& names);
    bool DisplayFormats() const { return displayFormats_; }
    // A change on an open data set closes and opens it again, so that the
    // fields take their formats.
    void SetDisplayFormats(bool value);
    bool RequiredFields() const { return requiredFields_; }
    // A change tells the data set's controls that a property changed.
    void SetRequiredFields(bool value);
    bool CharacterSize() const { return characterSize_; }
    void SetCharacterSize(bool value);

    // Copies all ten, the last four through their setters.
    void Assign(const TOracleDictionary& source);
    TOracleDataSet* DataSet() const { return dataSet_; }

private:
    TOracleDataSet* dataSet_;
    TDisabledConstraints disabledConstraints_;
    bool displayFormats_ = false;
    bool requiredFields_ = true;
    bool characterSize_ = false;
};
