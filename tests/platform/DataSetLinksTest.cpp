// Data sources and links: the data events that reach them, held back while
// the controls are disabled; master links and detail enumeration; the
// data-aware edit control; the provider-support defaults.

#include "DataAware.h"
#include "DataSetTestSupport.h"
#include "FieldDefs.h"
#include "Params.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

using namespace dstest;

namespace {

// Wires the data set to the source and the source to the link while everything is still closed, so
// a test's own Open is the first activation the link sees. Members are destroyed in reverse order,
// which takes the link away before the source and the source before the data set.
struct Linked {
    TMemDataSet ds;
    TDataSource source;
    RecordingLink link;
    explicit Linked(int rows = 5)
    {
        makePeople(ds, rows);
        source.SetDataSet(&ds);
        link.SetDataSource(&source);
    }
};

// Turns narrow literals into the list type of the recorded log, so that expectation and log
// compare entry by entry, order included. An empty list stands for an empty log.
QStringList L(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* s : items)
        out << QString::fromLatin1(s);
    return out;
}

// A data set that takes its master values from a data source.
class DetailDataSet : public TMemDataSet {
public:
    // Held without ownership. Whatever it points to must outlive this data set or be cleared
    // first, as GetDataSource hands the pointer out unchecked.
    TDataSource* Master = nullptr;

protected:
    // The base class learns through this override which source feeds the data set, and the
    // circular link test below relies on that to make its loop visible.
    TDataSource* GetDataSource() const override { return Master; }
};

} // namespace

// Each case runs on a fresh Linked, and the log must match exactly, so an extra, missing or
// reordered event fails it.
TEST(DataSetLinks, DataEventsReachTheLinksOfEveryStep)
{
    struct Case {
        const char* name;
        std::function<void(TMemDataSet&)> action;
        QStringList expected;
    };
    // Several actions call Edit themselves, so their expectations start with the three entries of
    // the plain edit case. An entry "record -" reports the record as a whole, while "record NAME"
    // reports one field.
    const Case cases[] = {
        {"open", [](TMemDataSet& ds) { ds.Open(); }, L({"active 1"})},
        {"next", [](TMemDataSet& ds) { ds.Next(); }, L({"check", "scrolled 1"})},
        {"first", [](TMemDataSet& ds) { ds.First(); }, L({"check", "changed"})},
        {"edit", [](TMemDataSet& ds) { ds.Edit(); }, L({"check", "editing 1", "record -"})},
        {"set a field",
         [](TMemDataSet& ds) {
             ds.Edit();
             ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("x"));
         },
         L({"check", "editing 1", "record -", "record NAME"})},
        {"post",
         [](TMemDataSet& ds) {
             // Post reports "update" before its own "check" and before "editing 0". A link can
             // therefore still write pending input to its field while the data set is in its edit.
             ds.Edit();
             ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("x"));
             ds.Post();
         },
         L({"check", "editing 1", "record -", "record NAME", "update", "check", "editing 0", "changed"})},
        {"insert", [](TMemDataSet& ds) { ds.Insert(); }, L({"check", "editing 1", "changed"})},
        {"focus a field", [](TMemDataSet& ds) { ds.FieldByName(QStringLiteral("ID"))->FocusControl(); },
         L({"focus ID"})},
        {"close", [](TMemDataSet& ds) { ds.Close(); }, L({"active 0"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Linked l;
        // The open case must start closed, or its action would have nothing to do. Wrapping the
        // name in std::string compares the characters and not the pointers.
        if (std::string(c.name) != "open")
            l.ds.Open();
        // Opening has already logged "active 1" here, and that entry belongs to the setup.
        l.link.log.clear();
        c.action(l.ds);
        EXPECT_EQ(l.link.log, c.expected);
    }
}

TEST(DataSetLinks, DisabledControlsGetOneChangeWhenTheLastLevelIsUndone)
{
    // The counter for OnDataChange is attached after Open, so activation is not part of the count
    // checked further down.
    Linked l;
    l.ds.Open();
    int dataChanges = 0;
    l.source.OnDataChange = [&](TDataSource*, TField*) { ++dataChanges; };
    l.link.log.clear();

    // Nothing happened: nothing to tell.
    l.ds.DisableControls();
    // The pair is balanced and no event fell between its halves, so there is no change to report.
    l.ds.EnableControls();
    EXPECT_TRUE(l.link.log.isEmpty());

    // Disabling nests. Two calls raise the level to 2, the first EnableControls lowers it to 1 and
    // still holds everything back, and the second reaches 0 and releases the events.
    l.ds.DisableControls();
    l.ds.DisableControls();
    l.ds.Next();
    l.ds.Next();
    EXPECT_TRUE(l.ds.ControlsDisabled());
    l.ds.EnableControls();
    EXPECT_TRUE(l.link.log.isEmpty());
    l.ds.EnableControls();
    EXPECT_FALSE(l.ds.ControlsDisabled());
    // Two moves were made, yet one "changed" stands for both: the links are told to read
    // everything again and do not get each scroll replayed.
    EXPECT_EQ(l.link.log, L({"changed"}));
    EXPECT_EQ(dataChanges, 1);

    // A state change meanwhile comes first.
    l.link.log.clear();
    l.ds.DisableControls();
    // Neither the "check" and "record -" of the edit nor the "record NAME" of the assignment is
    // replayed later. What remains is the new state followed by one general change.
    l.ds.Edit();
    l.ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("y"));
    l.ds.EnableControls();
    EXPECT_EQ(l.link.log, L({"editing 1", "changed"}));
    l.ds.Cancel();

    // Field events keep firing OnChange for code while the controls rest.
    int changes = 0;
    // OnChange belongs to the field and not to a link, so the disabled level does not hold it
    // back. One assignment gives a count of one, and the Post that follows adds nothing to it.
    l.ds.FieldByName(QStringLiteral("NAME"))->OnChange = [&](TField*) { ++changes; };
    l.ds.DisableControls();
    l.ds.Edit();
    l.ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("z"));
    l.ds.Post();
    l.ds.EnableControls();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(l.ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("z"));

    // A disabled data source keeps its links inactive.
    l.link.log.clear();
    // The data set stays open here, so "active 0" comes from the source alone. The following Next
    // adds no entry, and enabling the source again reports "active 1".
    l.source.SetEnabled(false);
    EXPECT_EQ(l.link.log, L({"active 0"}));
    l.ds.Next();
    EXPECT_EQ(l.link.log, L({"active 0"}));
    l.source.SetEnabled(true);
    EXPECT_EQ(l.link.log, L({"active 0", "active 1"}));
}

// Reads all rows in the block read state and checks that the link hears nothing until that state
// ends.
TEST(DataSetLinks, BlockReadingKeepsEventsFromTheControls)
{
    Linked l(5);
    l.ds.Open();
    l.link.log.clear();
    // The block size of 10 exceeds the 5 rows, so the loop reaches the end within one block.
    l.ds.SetBlockReadSize(10);
    EXPECT_EQ(l.ds.State(), dsBlockRead);
    while (!l.ds.Eof())
        l.ds.Next();
    EXPECT_EQ(l.link.log, L({}));
    // A size of 0 ends block reading: the state returns to browse, one "changed" covers all the
    // moves, and the last record, 5, stays current.
    l.ds.SetBlockReadSize(0);
    EXPECT_EQ(l.ds.State(), dsBrowse);
    EXPECT_EQ(l.link.log, L({"changed"}));
    EXPECT_EQ(currentId(l.ds), 5);
}

// The counter is followed step by step: opening the master gives 1, moving gives 2, starting an
// edit gives 3, and setting the linked ID field gives 4.
TEST(DataSetLinks, MasterLinksFollowTheMasterAndListTheDetails)
{
    TMemDataSet master;
    makePeople(master, 3);
    TDataSource masterSource;
    masterSource.SetDataSet(&master);
    DetailDataSet detail;
    makePeople(detail, 2);
    detail.Master = &masterSource;
    TMasterDataLink link(&detail);
    int changes = 0, disables = 0;
    link.OnMasterChange = [&] { ++changes; };
    link.OnMasterDisable = [&] { ++disables; };
    link.SetFieldNames(QStringLiteral("ID"));
    link.SetDataSource(&masterSource);
    // The detail is opened first, with the master still closed, so the single change counted next
    // comes from the master's own opening.
    detail.Open();
    master.Open();
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(link.Fields().size(), 1);
    master.Next();
    EXPECT_EQ(changes, 2);
    // A change of another master field is not the link's business.
    master.Edit();
    // Edit announces the record as a whole without naming a field, so the link cannot rule out its
    // own field and counts it.
    EXPECT_EQ(changes, 3);
    master.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("q"));
    EXPECT_EQ(changes, 3);
    master.FieldByName(QStringLiteral("ID"))->SetAsInteger(22);
    EXPECT_EQ(changes, 4);
    // The master leaving its edit asks the detail to leave its own first.
    detail.Edit();
    // The detail's record is modified, so leaving its edit posts the value and does not drop it.
    // The master's Cancel therefore does not cancel the detail's typing.
    detail.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("posted"));
    master.Cancel();
    EXPECT_EQ(detail.State(), dsBrowse);
    EXPECT_EQ(detail.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("posted"));

    EXPECT_EQ(master.GetDetailDataSets(), QList<TDataSet*>({&detail}));
    EXPECT_TRUE(masterSource.IsLinkedTo(&detail));
    EXPECT_TRUE(master.IsLinkedTo(&masterSource));
    master.Close();
    // The total covers the whole test, from attaching the link to the closed master up to this
    // Close.
    EXPECT_EQ(disables, 1);

    // A data source of the detail cannot feed the master that feeds it.
    TDataSource detailSource;
    // The loop to be refused runs from loopSource to loop, through its Master to detailSource, on
    // to detail, and through detail's Master back to loopSource. The last step missing is the
    // SetDataSet call inside the try block.
    detailSource.SetDataSet(&detail);
    DetailDataSet loop;
    loop.Master = &detailSource;
    TDataSource loopSource;
    detail.Master = &loopSource;
    try {
        loopSource.SetDataSet(&loop);
        FAIL() << "circular link accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Circular datalinks are not allowed"));
    }
    // The refused assignment must leave the source without a data set and not half connected.
    EXPECT_EQ(loopSource.DataSet(), nullptr);
    // loopSource is declared after detail and so is destroyed first, which would leave this
    // pointer dangling while detail is torn down.
    detail.Master = nullptr;
}

// The owning pointers let the test destroy the data set first and the source second, while the
// objects that refer to them live on. Each survivor must find its pointer cleared.
TEST(DataSetLinks, LinksAndSourcesLetGoOfWhatIsDestroyed)
{
    auto ds = std::make_unique<TMemDataSet>();
    makePeople(*ds, 3);
    auto source = std::make_unique<TDataSource>();
    source->SetDataSet(ds.get());
    RecordingLink link;
    link.SetBufferCount(3);
    link.SetDataSource(source.get());
    ds->Open();
    // The link asks for 3 records and the data set keeps one spare buffer, hence 4.
    EXPECT_EQ(ds->AllocatedBuffers(), 4);
    link.log.clear();
    // The data set is still open when it is destroyed, so the link must also be told that it is no
    // longer active.
    ds.reset();
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_EQ(link.log, L({"active 0"}));
    source.reset();
    EXPECT_EQ(link.DataSource(), nullptr);
}

// Follows one control through closed, browsing, editing and read-only states. Both edits are
// children of the window, which deletes them, and the window goes before the source and the data
// set do.
TEST(DataSetLinks, TheEditControlShowsEditsAndPostsItsField)
{
    TMemDataSet ds;
    makePeople(ds, 3);
    TDataSource source;
    source.SetDataSet(&ds);
    QWidget window;
    auto* name = new TDBEdit(&window);
    name->SetDataSource(&source);
    name->SetDataField(QStringLiteral("NAME"));
    auto* other = new TDBEdit(&window);
    other->SetDataSource(&source);
    other->SetDataField(QStringLiteral("ID"));
    other->move(0, 40);
    window.show();
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_TRUE(name->isReadOnly());
    ds.Open();
    EXPECT_EQ(name->text(), QStringLiteral("a"));
    EXPECT_FALSE(name->isReadOnly());
    ds.Next();
    EXPECT_EQ(name->text(), QStringLiteral("b"));

    // Typing starts an edit; posting writes the typed text to the field.
    name->setCursorPosition(1);
    // With the cursor behind "b" the two keys make "bee". The data set enters its edit at once,
    // but the field keeps "b" until Post asks the links for their pending text.
    QTest::keyClicks(name, QStringLiteral("ee"));
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("b"));
    ds.Post();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("bee"));
    EXPECT_EQ(name->text(), QStringLiteral("bee"));

    // Escape puts the field's value back.
    QTest::keyClicks(name, QStringLiteral("x"));
    EXPECT_EQ(name->text(), QStringLiteral("beex"));
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_EQ(name->text(), QStringLiteral("bee"));
    ds.Cancel();

    // A read-only data set gives read-only controls.
    ds.ReadOnly = true;
    ds.Close();
    ds.Open();
    EXPECT_TRUE(name->isReadOnly());

    // The controls of a data set, with what query by example asks of them.
    const QList<IDataAwareControl*> controls = DataAwareControlsOf(&ds);
    ASSERT_EQ(controls.size(), 2);
    EXPECT_EQ(controls[0]->DataField(), QStringLiteral("NAME"));
    EXPECT_FALSE(controls[0]->HasCaption());
    EXPECT_EQ(controls[0]->Color(), colorWindow);
    // Qt's own packing would read this number as blue, so the control has to swap the bytes to
    // reach QColor(255, 0, 0).
    controls[0]->SetColor(0x0000FF); // red in the low byte
    EXPECT_EQ(name->palette().color(QPalette::Base), QColor(255, 0, 0));
    // This value stands for the system colour and not for a fixed one, so the control must fall
    // back to the palette the application gives it.
    controls[0]->SetColor(colorWindow);
    EXPECT_EQ(name->palette().color(QPalette::Base), QApplication::palette(name).color(QPalette::Base));
    // Zero means no limit here and maps to QLineEdit's default of 32767. Passed on unchanged it
    // would block all input.
    controls[0]->SetMaxLength(0);
    EXPECT_EQ(name->maxLength(), 32767);
    controls[0]->SetMaxLength(4);
    EXPECT_EQ(name->maxLength(), 4);
    TMemDataSet unrelated;
    EXPECT_TRUE(DataAwareControlsOf(&unrelated).isEmpty());
}

// Calls go through the IProviderSupport interface and check what a data set answers when it
// overrides nothing for a provider.
TEST(DataSetLinks, ProviderSupportDefaultsOfThePlatform)
{
    TMemDataSet ds;
    makePeople(ds, 1);
    ds.Open();
    IProviderSupport& provider = ds;
    EXPECT_EQ(provider.PSGetKeyFields(), QString());
    // The key is gathered from the pfInKey flags of the fields, so it starts empty and then
    // becomes both names joined by a semicolon.
    ds.FieldByName(QStringLiteral("ID"))->ProviderFlags.include(pfInKey);
    ds.FieldByName(QStringLiteral("NAME"))->ProviderFlags.include(pfInKey);
    EXPECT_EQ(provider.PSGetKeyFields(), QStringLiteral("ID;NAME"));
    EXPECT_EQ(provider.PSGetQuoteChar(), QStringLiteral("\""));
    EXPECT_FALSE(provider.PSIsSQLBased());
    EXPECT_FALSE(provider.PSInTransaction());
    EXPECT_EQ(provider.PSGetDefaultOrder(), nullptr);
    EXPECT_EQ(provider.PSGetParams(), nullptr);
    EXPECT_THROW(provider.PSExecute(), EDatabaseError);
    EXPECT_THROW(provider.PSExecuteStatement(QStringLiteral("select 1"), nullptr), EDatabaseError);
    provider.PSSetCommandText(QString());
    EXPECT_THROW(provider.PSSetCommandText(QStringLiteral("select 1")), EDatabaseError);
    TParams params;
    // An empty list is accepted because there is nothing to apply. The same list with one
    // parameter in it is refused.
    provider.PSSetParams(&params);
    params.CreateParam(ftInteger, QStringLiteral("A"), ptInput);
    EXPECT_THROW(provider.PSSetParams(&params), EDatabaseError);
}
