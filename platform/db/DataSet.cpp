#include "DataSet.h"

#include "DataSource.h"
#include "Params.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

TDataSetExceptionHandler& exceptionHandler()
{
    static TDataSetExceptionHandler handler;
    return handler;
}

// Events that stand for a change the controls must show; the others
// (requests to the controls) are not held back while they are disabled.
bool isChangeEvent(TDataEvent event)
{
    return event != deUpdateRecord && event != deCheckBrowseMode && event != deFocusControl;
}

// A field type whose platform form differs from its native form.
bool convertedType(TFieldType type)
{
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftWideString;
}

bool compatibleTypes(TFieldType fieldType, TFieldType defType)
{
    if (fieldType == defType)
        return true;
    return (fieldType == ftString && defType == ftFixedChar) ||
           (fieldType == ftWideString && defType == ftFixedWideChar) ||
           (fieldType == ftInteger && defType == ftAutoInc);
}

} // namespace

void SetDataSetExceptionHandler(TDataSetExceptionHandler handler) { exceptionHandler() = std::move(handler); }

// Switches a data set to a temporary state for the life of the object.
class TempStateScope {
public:
    TempStateScope(TDataSetState& state, int& depth, TDataSetState temp) : state_(state), depth_(depth), saved_(state)
    {
        state_ = temp;
        ++depth_;
    }
    ~TempStateScope()
    {
        state_ = saved_;
        --depth_;
    }
    TempStateScope(const TempStateScope&) = delete;
    TempStateScope& operator=(const TempStateScope&) = delete;

private:
    TDataSetState& state_;
    int& depth_;
    TDataSetState saved_;
};

// ---------------------------------------------------------------- life

TDataSet::TDataSet(QObject* owner) : QObject(owner), fields_(this), fieldDefs_(this) {}

TDataSet::~TDataSet()
{
    componentState_.include(csDestroying);
    if (state_ != dsInactive || !buffers_.empty())
        qWarning("data set %s destroyed while open: its derived class did not close it",
                 qPrintable(objectName()));
    const QList<TDataSource*> sources = dataSources_;
    for (TDataSource* s : sources)
        s->SetDataSet(nullptr);
}

void TDataSet::SetDesigning(bool designing)
{
    if (designing)
        componentState_.include(csDesigning);
    else
        componentState_.exclude(csDesigning);
}

void TDataSet::BeginLoading()
{
    componentState_.include(csLoading);
    componentState_.include(csReading);
}

void TDataSet::EndLoading()
{
    componentState_.exclude(csLoading);
    componentState_.exclude(csReading);
    Loaded();
}

void TDataSet::Destroying() { componentState_.include(csDestroying); }

void TDataSet::Loaded()
{
    if (!streamedActive_)
        return;
    streamedActive_ = false;
    try {
        SetActive(true);
    } catch (const std::exception& e) {
        if (!componentState_.contains(csDesigning))
            throw;
        InternalHandleException(e);
    }
}

void TDataSet::InternalHandleException(const std::exception& error)
{
    if (exceptionHandler())
        exceptionHandler()(this, error);
    else
        qWarning("%s: %s", qPrintable(objectName()), error.what());
}

// ---------------------------------------------------------------- open and close

void TDataSet::SetActive(bool value)
{
    if (componentState_.contains(csReading) || componentState_.contains(csLoading)) {
        streamedActive_ = value;
        return;
    }
    if (Active() == value)
        return;
    const bool destroying = componentState_.contains(csDestroying);
    if (value) {
        DoBeforeOpen();
        try {
            DoInternalOpen();
        } catch (...) {
            // Whatever InternalOpen or the first reads left behind goes; the
            // data set stays closed and the caller sees the first error.
            try {
                CloseCursor();
            } catch (...) {
            }
            throw;
        }
        SetState(dsBrowse);
        DoAfterOpen();
        if (!IsEmpty())
            DoAfterScroll();
    } else {
        if (!destroying)
            DoBeforeClose();
        SetState(dsInactive);
        CloseCursor();
        if (!destroying)
            DoAfterClose();
    }
}

void TDataSet::DoInternalOpen()
{
    defaultFields_ = fields_.Count() == 0;
    InternalOpen();
    internalOpenComplete_ = true;
    UpdateBufferCount();
    bof_ = true;
}

void TDataSet::CloseCursor()
{
    blockReadSize_ = 0;
    internalOpenComplete_ = false;
    FreeFieldBuffers();
    ClearBuffers();
    SetBufListSize(0);
    calcBuffer_ = nullptr;
    bufferCount_ = 0;
    InternalClose();
    BindFields(false);
    if (defaultFields_ && fields_.Count() > 0)
        DestroyFields();
}

void TDataSet::UpdateFieldDefs()
{
    InternalInitFieldDefs();
    fieldDefs_.Updated = true;
}

// ---------------------------------------------------------------- fields

TField* TDataSet::FieldByName(const QString& name) const
{
    TField* f = fields_.FindField(name);
    if (!f)
        DatabaseError(dbText(dbtext::FieldNotFound, name), this);
    return f;
}

QList<TField*> TDataSet::GetFieldList(const QString& fieldNames) const
{
    QList<TField*> out;
    for (const QString& name : SplitFieldNames(fieldNames))
        out.append(FieldByName(name));
    return out;
}

Variant TDataSet::FieldValues(const QString& fieldNames) const
{
    const QList<TField*> list = GetFieldList(fieldNames);
    if (list.size() == 1)
        return list.first()->Value();
    QList<Variant> values;
    for (TField* f : list)
        values.append(f->Value());
    return Variant::array(values);
}

void TDataSet::SetFieldValues(const QString& fieldNames, const Variant& values)
{
    const QList<TField*> list = GetFieldList(fieldNames);
    if (list.size() == 1 && !values.isVariantArray()) {
        list.first()->SetValue(values);
        return;
    }
    for (int i = 0; i < list.size(); ++i)
        list[i]->SetValue(values.at(i));
}

void TDataSet::CreateFields()
{
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        const TFieldDef* def = fieldDefs_[i];
        // A definition of a type without field class (a cursor, an object)
        // gets no default field.
        if (def->DataType == ftUnknown || def->Attributes.contains(faHiddenCol) || fields_.FindField(def->Name))
            continue;
        if (!CreateFieldOfType(def->DataType))
            continue;
        def->CreateField(this);
    }
}

void TDataSet::DestroyFields() { fields_.Clear(); }

void TDataSet::BindFields(bool binding)
{
    calcFieldsSize_ = 0;
    blobFieldCount_ = 0;
    hasCalcFields_ = false;
    for (int i = 0; i < fields_.Count(); ++i) {
        TField* f = fields_[i];
        if (!binding) {
            f->fieldNo_ = 0;
            f->offset_ = 0;
            continue;
        }
        switch (f->FieldKind()) {
        case fkCalculated:
        case fkLookup:
            f->fieldNo_ = -1;
            f->offset_ = calcFieldsSize_;
            calcFieldsSize_ += f->DataSize() + 1;
            hasCalcFields_ = true;
            if (f->FieldKind() == fkLookup) {
                if (!f->LookupDataSet || f->KeyFields.isEmpty() || f->LookupKeyFields.isEmpty() ||
                    f->LookupResultField.isEmpty())
                    DatabaseError(dbText(dbtext::LookupInfoError, f->DisplayName()), this);
                GetFieldList(f->KeyFields);
            }
            break;
        case fkData:
        case fkInternalCalc: {
            const TFieldDef* def = fieldDefs_.Find(f->FieldName());
            if (!compatibleTypes(f->DataType(), def->DataType))
                DatabaseError(dbText(dbtext::FieldTypeMismatch, f->DisplayName(), FieldTypeName(f->DataType()),
                                     FieldTypeName(def->DataType)),
                              this);
            f->fieldNo_ = def->FieldNo;
            f->offset_ = 0;
            if (f->FieldKind() == fkInternalCalc || def->InternalCalcField)
                hasCalcFields_ = true;
            if (f->IsBlob())
                ++blobFieldCount_;
            break;
        }
        case fkAggregate:
            f->fieldNo_ = -1;
            break;
        }
    }
}

void TDataSet::FreeFieldBuffers()
{
    for (int i = 0; i < fields_.Count(); ++i)
        fields_[i]->FreeBuffers();
}

void TDataSet::CheckRequiredFields()
{
    for (int i = 0; i < fields_.Count(); ++i) {
        TField* f = fields_[i];
        if (f->Required && !f->ReadOnly && f->FieldKind() == fkData && f->IsNull()) {
            f->FocusControl();
            DatabaseError(dbText(dbtext::FieldRequired, f->DisplayName()), this);
        }
    }
}

bool TDataSet::GetFieldData(TField*, void*) { return false; }

bool TDataSet::GetFieldData(TField* field, void* buffer, bool nativeFormat)
{
    if (nativeFormat || !buffer || !convertedType(field->DataType()))
        return GetFieldData(field, buffer);
    std::vector<uint8_t> temp(size_t(std::max(field->DataSize(), 8)) + 2, 0);
    const bool present = GetFieldData(field, temp.data());
    if (present)
        DataConvert(field, temp.data(), buffer, false);
    return present;
}

void TDataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat)
{
    CheckActive();
    if (!dsWriteModes.contains(state_))
        DatabaseError(dbText(dbtext::NotEditing), this);
    if (nativeFormat || !buffer || !convertedType(field->DataType())) {
        SetFieldData(field, buffer);
        return;
    }
    std::vector<uint8_t> temp(size_t(std::max(field->DataSize(), 8)) + 2, 0);
    DataConvert(field, buffer, temp.data(), true);
    SetFieldData(field, temp.data());
}

void TDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative)
{
    switch (field->DataType()) {
    case ftDate:
    case ftTime:
        if (toNative) {
            double v = 0;
            std::memcpy(&v, source, sizeof v);
            const TTimeStamp ts = DateTimeToTimeStamp(v);
            const int32_t n = field->DataType() == ftDate ? ts.Date : ts.Time;
            std::memcpy(dest, &n, sizeof n);
        } else {
            int32_t n = 0;
            std::memcpy(&n, source, sizeof n);
            TTimeStamp ts;
            if (field->DataType() == ftDate)
                ts.Date = n;
            else {
                ts.Date = DateDelta;
                ts.Time = n;
            }
            const double v = TimeStampToDateTime(ts);
            std::memcpy(dest, &v, sizeof v);
        }
        break;
    case ftDateTime: {
        double v = 0;
        std::memcpy(&v, source, sizeof v);
        v = toNative ? TimeStampToMSecs(DateTimeToTimeStamp(v)) : TimeStampToDateTime(MSecsToTimeStamp(v));
        std::memcpy(dest, &v, sizeof v);
        break;
    }
    case ftWideString: {
        // Both forms are UTF-16 with a zero character; copy up to it.
        const int32_t units = field->Size() + 1;
        const auto* s = static_cast<const char16_t*>(source);
        auto* d = static_cast<char16_t*>(dest);
        int32_t i = 0;
        for (; i < units - 1 && s[i] != 0; ++i)
            d[i] = s[i];
        d[i] = 0;
        break;
    }
    default:
        std::memcpy(dest, source, size_t(field->DataSize()));
        break;
    }
}

Variant TDataSet::GetStateFieldValue(TDataSetState state, TField* field)
{
    if (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc)
        return Variant::Null();
    TempStateScope scope(state_, tempStates_, state);
    return field->AsVariant();
}

void TDataSet::SetStateFieldValue(TDataSetState state, TField* field, const Variant& value)
{
    TempStateScope scope(state_, tempStates_, state);
    field->SetAsVariant(value);
}

void TDataSet::InitRecord(TRecordBuffer buffer)
{
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::GetCalcFields(TRecordBuffer buffer)
{
    if (!hasCalcFields_)
        return;
    TempStateScope scope(state_, tempStates_, dsCalcFields);
    CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer buffer)
{
    calcBuffer_ = buffer;
    if (state_ != dsInternalCalc) {
        ClearCalcFields(buffer);
        for (int i = 0; i < fields_.Count(); ++i) {
            TField* f = fields_[i];
            if (f->FieldKind() != fkLookup || !f->LookupDataSet || !f->LookupDataSet->Active())
                continue;
            const Variant keys = FieldValues(f->KeyFields);
            bool complete = !keys.isClear();
            if (keys.isVariantArray())
                for (qsizetype k = 0; k < keys.arrayCount() && complete; ++k)
                    complete = !keys.at(k).isClear();
            if (complete)
                f->SetValue(f->LookupDataSet->Lookup(f->LookupKeyFields, keys, f->LookupResultField));
        }
    }
    DoOnCalcFields();
}

void TDataSet::UpdateCalcFields()
{
    if (AutoCalcFields && hasCalcFields_ && (state_ == dsEdit || state_ == dsInsert) && ActiveBuffer())
        GetCalcFields(ActiveBuffer());
}

// ---------------------------------------------------------------- states

void TDataSet::SetState(TDataSetState value)
{
    if (state_ == value)
        return;
    state_ = value;
    modified_ = false;
    DataEvent(deUpdateState);
}

TDataSetState TDataSet::SetTempState(TDataSetState value)
{
    const TDataSetState old = state_;
    state_ = value;
    ++tempStates_;
    return old;
}

void TDataSet::RestoreState(TDataSetState value)
{
    state_ = value;
    if (tempStates_ > 0)
        --tempStates_;
}

void TDataSet::CheckActive() const
{
    if (state_ == dsInactive)
        DatabaseError(dbText(dbtext::DataSetClosed), this);
}

void TDataSet::CheckInactive() const
{
    if (state_ != dsInactive)
        DatabaseError(dbText(dbtext::DataSetOpen), this);
}

void TDataSet::CheckCanModify() const
{
    if (!GetCanModify())
        DatabaseError(dbText(dbtext::DataSetReadOnly), this);
}

void TDataSet::CheckBiDirectional() const
{
    if (IsUniDirectional)
        DatabaseError(dbText(dbtext::DataSetUnidirectional), this);
}

// ---------------------------------------------------------------- the ring

TRecordBuffer TDataSet::ActiveBuffer() const
{
    if (activeRecord_ < 0 || size_t(activeRecord_) >= buffers_.size())
        return nullptr;
    return buffers_[size_t(activeRecord_)];
}

TRecordBuffer TDataSet::Buffers(int index) const
{
    if (index < 0 || size_t(index) >= buffers_.size())
        return nullptr;
    return buffers_[size_t(index)];
}

void TDataSet::SetActiveRecordIndex(int index)
{
    if (index >= 0 && index < recordCount_)
        activeRecord_ = index;
}

void TDataSet::SetBufListSize(int value)
{
    while (int(buffers_.size()) < value)
        buffers_.push_back(AllocRecordBuffer());
    while (int(buffers_.size()) > value) {
        TRecordBuffer b = buffers_.back();
        buffers_.pop_back();
        FreeRecordBuffer(b);
    }
}

void TDataSet::UpdateBufferCount()
{
    if (componentState_.contains(csDestroying) || !IsCursorOpen())
        return;
    int wanted = 1;
    for (const TDataSource* s : dataSources_)
        for (const TDataLink* l : s->links_)
            wanted = std::max(wanted, l->bufferCount_);
    SetBufferCount(wanted);
}

void TDataSet::SetBufferCount(int value)
{
    value = std::clamp(value, 1, 1024);
    if (bufferCount_ == value)
        return;
    QList<TDataLink*> links;
    for (const TDataSource* s : dataSources_)
        for (TDataLink* l : s->links_)
            if (l->active_)
                links.append(l);
    if (bufferCount_ > value && recordCount_ > 0) {
        // Keep the records that the active record and every link's first
        // shown record need, dropping from the far edge.
        int delta = activeRecord_;
        for (const TDataLink* l : links)
            delta = std::min(delta, l->firstRecord_);
        delta = std::clamp(delta, std::max(0, activeRecord_ - value + 1), activeRecord_);
        for (int i = 0; i < value; ++i)
            MoveBuffer(i + delta, i);
        activeRecord_ -= delta;
        recordCount_ = std::min(recordCount_ - delta, value);
        if (currentRecord_ != -1) {
            currentRecord_ -= delta;
            if (currentRecord_ < 0 || currentRecord_ >= recordCount_)
                currentRecord_ = -1;
        }
        if (activeRecord_ > recordCount_ - 1)
            activeRecord_ = recordCount_ - 1;
        for (TDataLink* l : links)
            l->firstRecord_ = std::max(0, l->firstRecord_ - delta);
    }
    SetBufListSize(value + 1);
    bufferCount_ = value;
    if (componentState_.contains(csDestroying))
        return;
    GetNextRecords();
    if (recordCount_ < bufferCount_ && !IsUniDirectional) {
        const int added = GetPriorRecords();
        for (TDataLink* l : links)
            l->firstRecord_ += added;
    }
}

void TDataSet::MoveBuffer(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    TRecordBuffer b = buffers_[size_t(curIndex)];
    if (curIndex < newIndex)
        for (int i = curIndex; i < newIndex; ++i)
            buffers_[size_t(i)] = buffers_[size_t(i + 1)];
    else
        for (int i = curIndex; i > newIndex; --i)
            buffers_[size_t(i)] = buffers_[size_t(i - 1)];
    buffers_[size_t(newIndex)] = b;
}

void TDataSet::ClearBuffers()
{
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
    bof_ = true;
    eof_ = true;
}

void TDataSet::ActivateBuffers()
{
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = false;
    eof_ = false;
}

void TDataSet::SetCurrentRecord(int index)
{
    if (currentRecord_ == index)
        return;
    TRecordBuffer b = buffers_[size_t(index)];
    switch (GetBookmarkFlag(b)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(b); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
    }
    currentRecord_ = index;
}

void TDataSet::UpdateCursorPos()
{
    if (recordCount_ > 0)
        SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord()
{
    TGetMode mode = gmNext;
    if (recordCount_ > 0) {
        SetCurrentRecord(recordCount_ - 1);
        // A record being inserted at the end of the window put the cursor on
        // the record it goes before: that record is the next one to show.
        if (state_ == dsInsert && currentRecord_ == activeRecord_ && GetBookmarkFlag(ActiveBuffer()) == bfInserted)
            mode = gmCurrent;
    }
    const bool ok = GetRecord(buffers_[size_t(recordCount_)], mode, true) == grOK;
    if (ok) {
        if (recordCount_ == 0)
            ActivateBuffers();
        else if (recordCount_ < bufferCount_)
            ++recordCount_;
        else
            MoveBuffer(0, recordCount_);
        currentRecord_ = recordCount_ - 1;
    } else {
        CursorPosChanged();
    }
    return ok;
}

bool TDataSet::GetPriorRecord()
{
    CheckBiDirectional();
    if (recordCount_ > 0)
        SetCurrentRecord(0);
    const bool ok = GetRecord(buffers_[size_t(recordCount_)], gmPrior, true) == grOK;
    if (ok) {
        if (recordCount_ == 0) {
            ActivateBuffers();
        } else {
            MoveBuffer(recordCount_, 0);
            if (recordCount_ < bufferCount_) {
                ++recordCount_;
                ++activeRecord_;
            }
        }
        currentRecord_ = 0;
    } else {
        CursorPosChanged();
    }
    return ok;
}

int TDataSet::GetNextRecords()
{
    int n = 0;
    while (recordCount_ < bufferCount_ && GetNextRecord())
        ++n;
    return n;
}

int TDataSet::GetPriorRecords()
{
    int n = 0;
    while (recordCount_ < bufferCount_ && GetPriorRecord())
        ++n;
    return n;
}

void TDataSet::Resync(TResyncMode mode)
{
    if (buffers_.empty())
        return;
    TRecordBuffer spare = buffers_[size_t(recordCount_)];
    if (mode.contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(spare, gmCurrent, true) != grOK)
            DatabaseError(dbText(dbtext::RecordNotFound), this);
    } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
               GetRecord(spare, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange);
        return;
    }
    int count = mode.contains(rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
    MoveBuffer(recordCount_, 0);
    ActivateBuffers();
    try {
        while (count > 0 && GetPriorRecord())
            --count;
        GetNextRecords();
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange);
        throw;
    }
    DataEvent(deDataSetChange);
}

// ---------------------------------------------------------------- navigation

void TDataSet::First()
{
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    } catch (...) {
        bof_ = true;
        DataEvent(deDataSetChange);
        throw;
    }
    bof_ = true;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBiDirectional();
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalLast();
        GetPriorRecord();
        GetPriorRecords();
    } catch (...) {
        eof_ = true;
        DataEvent(deDataSetChange);
        throw;
    }
    eof_ = true;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    int result = 0;
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        DoBeforeScroll();
        bof_ = false;
        eof_ = false;
        const int oldRecordCount = recordCount_;
        int scrollCount = 0;
        try {
            while (distance > 0) {
                if (activeRecord_ < recordCount_ - 1) {
                    ++activeRecord_;
                } else {
                    const int shift = recordCount_ < bufferCount_ ? 0 : 1;
                    if (GetNextRecord()) {
                        scrollCount -= shift;
                        activeRecord_ += 1 - shift;
                    } else {
                        eof_ = true;
                        break;
                    }
                }
                --distance;
                ++result;
            }
            while (distance < 0) {
                if (activeRecord_ > 0) {
                    --activeRecord_;
                } else {
                    const int shift = recordCount_ < bufferCount_ ? 0 : 1;
                    if (GetPriorRecord()) {
                        scrollCount += shift;
                        activeRecord_ -= 1 - shift;
                    } else {
                        bof_ = true;
                        break;
                    }
                }
                ++distance;
                --result;
            }
        } catch (...) {
            DataEvent(deDataSetChange);
            throw;
        }
        if (recordCount_ != oldRecordCount)
            DataEvent(deDataSetChange);
        else
            DataEvent(deDataSetScroll, scrollCount);
        DoAfterScroll();
    }
    return result;
}

// ---------------------------------------------------------------- bookmarks

bool TDataSet::BookmarkAvailable() const
{
    if (state_ != dsBrowse && state_ != dsEdit && state_ != dsInsert)
        return false;
    if (IsEmpty() || !ActiveBuffer() || BookmarkSize <= 0)
        return false;
    return const_cast<TDataSet*>(this)->GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() const
{
    if (!BookmarkAvailable())
        return {};
    TBookmark b(BookmarkSize, 0);
    const_cast<TDataSet*>(this)->GetBookmarkData(ActiveBuffer(), b.data());
    return b;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    if (bookmark.isEmpty())
        return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark.constData());
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) { return false; }

int TDataSet::CompareBookmarks(const TBookmark& bookmark1, const TBookmark& bookmark2)
{
    if (bookmark1.isEmpty() && bookmark2.isEmpty())
        return 0;
    if (bookmark1.isEmpty())
        return 1;
    if (bookmark2.isEmpty())
        return -1;
    const int c = bookmark1.compare(bookmark2);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// ---------------------------------------------------------------- editing

void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent)
{
    for (;;) {
        try {
            UpdateCursorPos();
            operation();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            if (errorEvent)
                errorEvent(this, e, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                throw EAbort();
            // daRetry: the handler put right what failed.
        }
    }
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode);
    if (state_ == dsEdit || state_ == dsInsert) {
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
    } else if (state_ == dsSetKey) {
        Post();
    }
}

void TDataSet::UpdateRecord()
{
    if (!dsEditModes.contains(state_))
        DatabaseError(dbText(dbtext::NotEditing), this);
    DataEvent(deUpdateRecord);
}

void TDataSet::Edit()
{
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange);
    DoAfterEdit();
}

void TDataSet::BeginInsertAppend()
{
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
}

void TDataSet::AbandonNewRecord() noexcept
{
    // Errors on the way back give way to the one that stopped the new record.
    try {
        UpdateCursorPos();
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync({});
    } catch (...) {
    }
}

void TDataSet::EndInsertAppend()
{
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        AbandonNewRecord();
        throw;
    }
    modified_ = false;
    DataEvent(deDataSetChange);
    DoAfterInsert();
}

void TDataSet::Insert()
{
    BeginInsertAppend();
    const TBookmark oldCurrent = GetBookmark();
    MoveBuffer(recordCount_, activeRecord_);
    // The window shifted under the cursor; the next positioning finds it
    // again by bookmark.
    CursorPosChanged();
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    if (recordCount_ == 0 || oldCurrent.size() < BookmarkSize)
        SetBookmarkFlag(buffer, bfBOF);
    else
        SetBookmarkData(buffer, oldCurrent.constData());
    if (recordCount_ < bufferCount_)
        ++recordCount_;
    try {
        InternalInsert();
    } catch (...) {
        AbandonNewRecord();
        throw;
    }
    EndInsertAppend();
}

void TDataSet::Append()
{
    BeginInsertAppend();
    ClearBuffers();
    TRecordBuffer buffer = buffers_[0];
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    recordCount_ = 1;
    bof_ = false;
    try {
        GetPriorRecords();
        InternalInsert();
    } catch (...) {
        AbandonNewRecord();
        throw;
    }
    EndInsertAppend();
}

void TDataSet::Post()
{
    UpdateRecord();
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    DataEvent(deCheckBrowseMode);
    DoBeforePost();
    CheckOperation([this] { InternalPost(); }, OnPostError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterPost();
}

void TDataSet::Cancel()
{
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    DataEvent(deCheckBrowseMode);
    DoBeforeCancel();
    UpdateCursorPos();
    InternalCancel();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterCancel();
}

void TDataSet::Delete()
{
    CheckActive();
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (recordCount_ == 0)
        DatabaseError(dbText(dbtext::DataSetEmpty), this);
    CheckCanModify();
    DataEvent(deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::Refresh()
{
    DoBeforeRefresh();
    CheckBrowseMode();
    UpdateCursorPos();
    try {
        InternalRefresh();
    } catch (...) {
        try {
            Resync({});
        } catch (...) {
        }
        throw;
    }
    Resync({});
    DoAfterRefresh();
}

void TDataSet::SetFields(const QList<Variant>& values)
{
    DisableControls();
    try {
        for (int i = 0; i < values.size(); ++i)
            if (!values[i].isEmpty())
                fields_[i]->SetValue(values[i]);
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TDataSet::InsertRecord(const QList<Variant>& values)
{
    Insert();
    SetFields(values);
    Post();
}

void TDataSet::AppendRecord(const QList<Variant>& values)
{
    Append();
    SetFields(values);
    Post();
}

// ---------------------------------------------------------------- controls and events

void TDataSet::DisableControls()
{
    if (disableCount_ == 0) {
        disableState_ = state_;
        eventHeld_ = false;
        enableEvent_ = deDataSetChange;
    }
    ++disableCount_;
}

void TDataSet::EnableControls()
{
    if (disableCount_ == 0)
        return;
    if (--disableCount_ > 0)
        return;
    const bool held = eventHeld_;
    eventHeld_ = false;
    if (disableState_ != state_)
        DataEvent(deUpdateState);
    if (held && disableState_ != dsInactive && state_ != dsInactive)
        DataEvent(enableEvent_);
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info)
{
    switch (event) {
    case deFieldChange: {
        TField* field = reinterpret_cast<TField*>(info);
        if (field && (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc))
            modified_ = true;
        UpdateCalcFields();
        if (field)
            field->Change();
        break;
    }
    case dePropertyChange:
        fieldDefs_.Updated = false;
        break;
    default:
        break;
    }
    if (ControlsDisabled() || state_ == dsBlockRead) {
        if (disableCount_ > 0 && isChangeEvent(event)) {
            eventHeld_ = true;
            if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange ||
                event == deFieldListChange)
                enableEvent_ = deLayoutChange;
        }
        return;
    }
    const QList<TDataSource*> sources = dataSources_;
    for (TDataSource* s : sources)
        if (dataSources_.contains(s))
            s->DataEvent(event, info);
}

void TDataSet::DoBeforeOpen() { if (BeforeOpen) BeforeOpen(this); }
void TDataSet::DoAfterOpen() { if (AfterOpen) AfterOpen(this); }
void TDataSet::DoBeforeClose() { if (BeforeClose) BeforeClose(this); }
void TDataSet::DoAfterClose() { if (AfterClose) AfterClose(this); }
void TDataSet::DoBeforeInsert() { if (BeforeInsert) BeforeInsert(this); }
void TDataSet::DoAfterInsert() { if (AfterInsert) AfterInsert(this); }
void TDataSet::DoBeforeEdit() { if (BeforeEdit) BeforeEdit(this); }
void TDataSet::DoAfterEdit() { if (AfterEdit) AfterEdit(this); }
void TDataSet::DoBeforePost() { if (BeforePost) BeforePost(this); }
void TDataSet::DoAfterPost() { if (AfterPost) AfterPost(this); }
void TDataSet::DoBeforeCancel() { if (BeforeCancel) BeforeCancel(this); }
void TDataSet::DoAfterCancel() { if (AfterCancel) AfterCancel(this); }
void TDataSet::DoBeforeDelete() { if (BeforeDelete) BeforeDelete(this); }
void TDataSet::DoAfterDelete() { if (AfterDelete) AfterDelete(this); }
void TDataSet::DoBeforeScroll() { if (BeforeScroll) BeforeScroll(this); }
void TDataSet::DoAfterScroll() { if (AfterScroll) AfterScroll(this); }
void TDataSet::DoBeforeRefresh() { if (BeforeRefresh) BeforeRefresh(this); }
void TDataSet::DoAfterRefresh() { if (AfterRefresh) AfterRefresh(this); }
void TDataSet::DoOnCalcFields() { if (OnCalcFields) OnCalcFields(this); }
void TDataSet::DoOnNewRecord() { if (OnNewRecord) OnNewRecord(this); }

// ---------------------------------------------------------------- search, filters, blobs

bool TDataSet::Locate(const QString&, const Variant&, TLocateOptions) { return false; }

Variant TDataSet::Lookup(const QString&, const Variant&, const QString&) { return Variant::Null(); }

void TDataSet::SetFiltered(bool value)
{
    if (Active() && value != filtered_)
        CheckBrowseMode();
    filtered_ = value;
}

void TDataSet::SetFilterOptions(TFilterOptions value)
{
    if (Active() && filtered_ && !(value == filterOptions_))
        CheckBrowseMode();
    filterOptions_ = value;
}

void TDataSet::SetFilterText(const QString& value)
{
    if (Active() && filtered_ && value != filterText_)
        CheckBrowseMode();
    filterText_ = value;
}

void TDataSet::SetBlockReadSize(int value)
{
    if (value > 0) {
        CheckActive();
        if (state_ == dsEdit || state_ == dsInsert)
            CheckBrowseMode();
        blockReadSize_ = value;
        SetState(dsBlockRead);
        return;
    }
    blockReadSize_ = value;
    if (state_ == dsBlockRead) {
        SetState(dsBrowse);
        DataEvent(deDataSetChange);
    }
}

std::unique_ptr<QIODevice> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) { return nullptr; }

// ---------------------------------------------------------------- data sources

void TDataSet::addDataSource(TDataSource* source)
{
    if (!dataSources_.contains(source))
        dataSources_.append(source);
    UpdateBufferCount();
}

void TDataSet::removeDataSource(TDataSource* source)
{
    dataSources_.removeAll(source);
    UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(const TDataSource* dataSource) const
{
    int guard = 0;
    for (const TDataSource* s = dataSource; s && guard < 1000; ++guard) {
        const TDataSet* d = s->DataSet();
        if (!d)
            return false;
        if (d == this)
            return true;
        s = d->DataSource();
    }
    return false;
}

QList<TDataSet*> TDataSet::GetDetailDataSets() const
{
    QList<TDataSet*> out;
    for (const TDataSource* s : dataSources_)
        for (TDataLink* l : s->links_)
            if (auto* d = dynamic_cast<TDetailDataLink*>(l))
                if (TDataSet* detail = d->DetailDataSet(); detail && !out.contains(detail))
                    out.append(detail);
    return out;
}

// ---------------------------------------------------------------- provider support

int TDataSet::PSExecuteStatement(const QString&, TParams*, std::unique_ptr<TDataSet>*)
{
    DatabaseError(dbText(dbtext::ProviderSQLNotSupported), this);
}

QString TDataSet::PSGetKeyFields()
{
    QStringList keys;
    for (int i = 0; i < fields_.Count(); ++i)
        if (fields_[i]->ProviderFlags.contains(pfInKey))
            keys.append(fields_[i]->FieldName());
    return keys.join(QLatin1Char(';'));
}

void TDataSet::PSSetCommandText(const QString& commandText)
{
    if (!commandText.isEmpty())
        DatabaseError(dbText(dbtext::ProviderSQLNotSupported), this);
}

void TDataSet::PSExecute() { DatabaseError(dbText(dbtext::ProviderExecuteNotSupported), this); }

void TDataSet::PSSetParams(TParams* params)
{
    if (params && params->Count() > 0)
        DatabaseError(dbText(dbtext::ProviderParamsNotSupported), this);
}

} // namespace plat
