#pragma once
// TOracleObject: one instance of an Oracle object type with the description of its
// attributes, nested object types flattened into one list ("ADDR.CITY"), and
// TObjectAttribute, the description of one attribute with its indicator.
//
// Attributes are reached through the client's attribute call by their names, not by offsets
// computed in the instance: the client lays instances out for its own pointer size.
//
// Ownership: the object owns its handles, its type descriptor's REF and, when it made it,
// its instance. The session is not owned and must outlive the object.
//
// Threads: no lock of its own; one thread at a time, on its session's handles. Only the
// XML text takes the session's call lock.

#include "OciTypes.h"
#include "ThreadList.h"
#include "Variant.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TOracleSession;
class TOracleObject;
class TOracleQuery;
class TOracleReference;
class TXMLType;

class TObjectAttribute {
public:
    ~TObjectAttribute();

    QString Name;          // qualified for attributes of embedded objects: "ADDR.CITY"
    int32_t DataType = 0;  // SQLT_INT, SQLT_FLT, SQLT_STR, SQLT_DAT, SQLT_BIN, SQLT_NTY, SQLT_REF, ...
    QString TypeName;      // schema "." type of object and REF attributes
    uint16_t DataSize = 0;
    int8_t Scale = 0;
    uint8_t Precision = 0;
    bool IsCollection = false;
    uint16_t RawType = 0;  // the client's data type before mapping
    uint16_t TypeCode = 0; // of object attributes
    TOracleObject* Owner = nullptr;
    int32_t ValueOffset = 0;
    int32_t IndicatorOffset = 0;
    bool AsText = false;   // a timestamp or interval delivered as text
    bool ByPointer = false; // the attribute's object type is NOT FINAL
    uint16_t CharSetId = 0;
    uint8_t CharSetForm = 0;

    // The attribute's own indicator is not 0, or an object around it is null.
    bool IsNull() const;
    // Null (or Unassigned, by the session's NullValue) for a null attribute;
    // numbers as integer, float or exact text as the session fetches them,
    // dates and timestamps as TDateTime, texts, raw values as hexadecimal
    // text, CLOB text and BLOB/BFILE bytes. Objects and REFs give the null
    // value (REFs are read through TOracleObject::RefAttr).
    Variant GetValue() const;
    // Empty for null; integers and floats as text, dates "ddddd" or
    // "ddddd tt", texts and raw hexadecimal; any other type raises
    // "Cannot convert attribute <Name> to a String".
    QString GetAsString() const;
    // Texts keep every character, whatever the character set; the same as
    // GetAsString for every other type.
    QString GetAsWideString() const;

private:
    friend class TOracleObject;
    OCIRef* typeRef_ = nullptr; // of object and REF attributes
};

class TOracleObject : public QObject {
public:
    // A new instance of the type ("SCHEMA.TYPE"), transient, or in the object table
    // ("SCHEMA.TABLE") when tableName is given.
    TOracleObject(TOracleSession* session, const QString& typeName, const QString& tableName = QString());
    // Handles only, for a query's column: SetInstance points it at every fetched row.
    explicit TOracleObject(TOracleSession* session);
    // The first constructor, the object also carrying a name (its objectName) and a
    // number.
    static std::unique_ptr<TOracleObject> CreateNamed(TOracleSession* session, const QString& name,
                                                      int32_t number, const QString& tableName,
                                                      const QString& typeName);
    ~TOracleObject() override;
    TOracleObject(const TOracleObject&) = delete;
    TOracleObject& operator=(const TOracleObject&) = delete;

    // Points a query's object at the instance of the current row (not owned). Without
    // an indicator the client's indicator of the instance is used. The first call
    // pins the type descriptor from typeRef and describes the attributes.
    void SetInstance(dvoid* instance, OCIInd* indicator, const QString& typeName, OCIRef* typeRef);

    bool IsNull() const;
    int AttrCount();
    TObjectAttribute* GetAttr(int index);
    // The first attribute of that name, ignoring case; nullptr, or "Unknown attribute: "
    // when raise is set.
    TObjectAttribute* FindAttr(const QString& name, bool raise = false);
    bool AttrIsNull(const QString& name);
    // The REF held by a REF attribute; one per attribute name (in any case), owned by
    // this object. "Attribute <name> is not a reference" for other attributes.
    TOracleReference* RefAttr(const QString& name);
    // The object held by an object or collection attribute, as an object of its own
    // (a TXMLType for SYS.XMLTYPE) over the same instance; one per attribute name (in
    // any case), owned by this object. "Attribute <name> is not an object" for any
    // other name.
    TOracleObject* ObjAttr(const QString& name);
    // ObjAttr of an XMLType attribute; the platform's invalid-cast error for another.
    TXMLType* XMLAttr(const QString& name);
    // The outermost object whose instance this one is part of (itself when none).
    TOracleObject* Root() { return root_ ? root_ : this; }
    // An attribute was given a value: its object and every object around it are not null.
    void AttributeChanged(const QString& name);
    bool IsCollection() const { return typeCode_ == OCI_TYPECODE_NAMEDCOLLECTION; }
    // The element of a collection type, its only attribute (nullptr for objects).
    TObjectAttribute* ElementAttr() const { return element_; }
    uint16_t CollectionKind() const { return collectionKind_; }

    // The value as XML text (through the server's getclobval); empty for a null
    // object.
    QString XMLText();

    QString TypeName;
    int32_t Number = 0;

    TOracleSession* Session() const;
    OCIError* ErrorHandle() const { return errhp_; }
    dvoid* Instance() const { return instance_; }
    OCIInd* Indicator() const { return indicator_; }
    OCIType* TypeDescriptor() const { return tdo_; }
    // Checks a client status: -1 raises the session's error, -2 "TOracleObject: Invalid handle".
    void Check(sword status) const;

    // The client's value slot of an attribute, a pointer to its indicator in the
    // object's null structure and the client's null status of the value.
    dvoid* AttrValue(const TObjectAttribute& a, OCIInd** indicator, OCIInd* nullStatus = nullptr);

private:
    void allocateHandles();
    void release();
    void describeAttributes();
    void describeType(OCIParam* type, const QString& prefix, bool top);
    void readAttribute(OCIParam* param, TObjectAttribute& a);
    // Pins the descriptor of the type named `name` into tdo_ (REF in tdoRef_).
    void lookUpType(const QString& name);

    QPointer<TOracleSession> session_;
    OCIError* errhp_ = nullptr;
    OCIDescribe* dschp_ = nullptr;
    dvoid* instance_ = nullptr;
    OCIInd* indicator_ = nullptr;
    int32_t indicatorSize_ = 2;
    int32_t valueOffset_ = 0;
    OCIRef* tdoRef_ = nullptr;
    OCIType* tdo_ = nullptr;
    bool ownsInstance_ = true;
    dvoid* table_ = nullptr;
    std::vector<std::unique_ptr<TObjectAttribute>> attributes_;
    bool described_ = false;
    uint16_t typeCode_ = 0;
    uint16_t collectionKind_ = 0;
    TObjectAttribute* element_ = nullptr; // in attributes_
    std::map<QString, std::unique_ptr<TOracleReference>> refs_;
    std::map<QString, std::unique_ptr<TOracleObject>> nested_;
    TOracleObject* root_ = nullptr;
    std::unique_ptr<TOracleQuery> query_; // runs the XML text block
};

// The object a query gives for SYS.XMLTYPE values; its text is XMLText.
class TXMLType : public TOracleObject {
public:
    using TOracleObject::TOracleObject;
};

// The client's type code of a pinned type descriptor (OCI_TYPECODE_OBJECT,
// OCI_TYPECODE_NAMEDCOLLECTION, ...); raises the client's error.
uint16_t ObjectTypeCode(TOracleSession* session, OCIType* tdo);

// A REF value: its own, or the slot of an object's REF attribute or of a query row.
class TOracleReference : public QObject {
public:
    // A null REF to objects of the type ("SCHEMA.TYPE"); the type is looked up by name
    // unless its descriptor's REF is given.
    TOracleReference(TOracleSession* session, const QString& typeName, OCIRef* typeRef = nullptr);
    ~TOracleReference() override;
    TOracleReference(const TOracleReference&) = delete;
    TOracleReference& operator=(const TOracleReference&) = delete;

    QString AsHexString();
    bool IsNull();
    void Clear();

    // Points at a REF slot of a query row and its indicator; nullptr goes back to the
    // own REF.
    void PointAt(OCIRef** slot, OCIInd* indicator);
    // The REF in use and its type descriptor, as a bind passes them.
    OCIRef** RefSlot() const { return refInUse_; }
    OCIType* TypeDescriptor() const { return tdo_; }

    QString TypeName;

private:
    friend class TOracleObject;
    void check(sword status) const;
    void changed();
    void release();

    QPointer<TOracleSession> session_;
    OCIError* errhp_ = nullptr;
    OCIRef* ref_ = nullptr;
    OCIRef** refInUse_ = &ref_;
    OCIRef* tdoRef_ = nullptr;
    OCIType* tdo_ = nullptr;
    TOracleObject* owner_ = nullptr;
    QString attrName_;
    OCIInd* indicator_ = nullptr;
};

extern plat::TThreadList<TOracleObject*> OracleObjectList;
extern plat::TThreadList<TOracleReference*> OracleReferenceList;
