/*
 * Exercises ZurezereSettings without a window: a test prepares a store, FormCreate loads it, the
 * test edits values by control name, and BitBtn1Click stores them or BitbtnCancelClick puts them
 * back. The settings object is then usually destroyed and the store read again, through a second
 * QSettings or a fresh load, to see what really arrived. Most file tests share m_path, which
 * init() clears before every data row; those about blocked or system-wide stores build their own
 * paths in the same temporary folder. Expected states come from a few helper maps, keyed by
 * control name for what is shown and by stored name for what is in the file.
 */
#include "settings/ZurezereSettings.h"
#include "support/Error.h"
#include "support/ErrorCauses.h"
#include "testsupport/TestHelpers.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRect>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#ifdef Q_OS_WIN
#include <algorithm>
#include <string>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif
#include <sys/stat.h>

using namespace zz;
using namespace Qt::StringLiterals;

namespace {

// The stores of these tests are files: the native format on Linux; on Windows, whose native
// store is the registry, the same text values in an INI file.
#ifdef Q_OS_WIN
constexpr QSettings::Format StoreFormat = QSettings::IniFormat;
#else
constexpr QSettings::Format StoreFormat = QSettings::NativeFormat;
#endif

// The owner name of the tests, with blanks that the dialog trims and the store keeps.
const QString Owner = u" Firma Test "_s;

// The setting of a control by its name.
const SettingEntry& Entry(const QString& name)
{
    // A mistyped control name in a test ends the whole run through qFatal, since a reference
    // leaves no way to report a missing entry.
    const SettingEntry* entry = FindSetting(name);
    if (!entry) {
        qFatal("unknown control %s", qPrintable(name));
    }
    return *entry;
}

// The value of a control, switches as "1" and "0".
QString Control(const SettingsValues& values, const QString& name)
{
    return Entry(name).valueText(values);
}

// Counterpart of Control(): takes the same text form, so a switch is set with "1" or "0".
void SetControl(SettingsValues& values, const QString& name, const QString& value)
{
    Entry(name).setValueText(values, value);
}

// What a first start shows, control by control.
QVariantMap FirstStart()
{
    // InfoText1 is the program name here and not the owner name. That tells a first start from a
    // store that was found, where the trimmed owner "Firma Test" is shown.
    return {{u"InfoText1"_s, u"Ridezizi-Roverezuv 1.0"_s},
            {u"InfoText2"_s, QString()},
            {u"InfoText3"_s, QString()},
            {u"Edit_Hauptwarengruppe"_s, u"ZUV"_s},
            {u"Edit_Hauptwarengruppelang"_s, u"ZUV Hauptwarengruppe"_s},
            {u"EDIT_Waehrung"_s, u"EUR"_s},
            {u"DefaultEinheit"_s, u"ST"_s},
            {u"AutomatischSpeichern"_s, u"0"_s},
            {u"CheckBoxUmlaute"_s, u"1"_s},
            {u"CB1InternenExcelReader"_s, u"1"_s},
            {u"CB_NOWRAP"_s, u"0"_s}};
}

// A complete store as an earlier OK left it, every value differing from the initial states.
QVariantMap FullStore()
{
    // Because no value equals its initial state, a control that was not loaded can be told from
    // one that was. Info1 is "Alt" although the tests use another owner, which shows that loading
    // does not take InfoText1 from the store.
    return {{u"Info1"_s, u"Alt"_s}, {u"Info2"_s, u"Zwei"_s},  {u"Info3"_s, u"Drei"_s},
            {u"HWG"_s, u"ABC"_s},   {u"HWGL"_s, u"Lang"_s},   {u"EUR"_s, u"CHF"_s},
            {u"ME"_s, u"KG"_s},     {u"AutoSave"_s, u"1"_s},  {u"Umlaute"_s, u"0"_s},
            {u"Intern"_s, u"0"_s},  {u"ignoreWRAP"_s, u"1"_s}};
}

// Checks just the controls named in the map, so a row may list only what it is about. QFAIL
// returns from this helper alone: the test is marked as failed, but its remaining lines still run.
void VerifyControls(const SettingsValues& values, const QVariantMap& expected)
{
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // Compared as text, so a null QString in the map matches an empty control.
        if (Control(values, it.key()) != it.value().toString()) {
            QFAIL(qPrintable(u"%1 is '%2', expected '%3'"_s.arg(it.key(), Control(values, it.key()),
                                                                it.value().toString())));
        }
    }
}

// A missing file gives "<missing>" and not an empty array, so a deleted store cannot pass for an
// empty one.
QByteArray FileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// The data functions run before their tests and fill the rows. The helpers open and write at
// m_path, so they rely on init() having set it.
class TestZurezereSettings : public QObject {
    Q_OBJECT

private:
    // One folder for the whole run, removed with the test object. What a row leaves in it is still
    // there for later rows, except the file at m_path.
    QTemporaryDir m_dir;
    QString m_path;

    // Writes a store with plain QSettings, independent of the class under test. The values keep
    // their variant type, which otherType() needs to plant values that are not text.
    void writeStore(const QVariantMap& values)
    {
        QSettings store(m_path, StoreFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            store.setValue(it.key(), it.value());
        }
        // QSettings writes lazily, so the status says something about the file only after sync().
        store.sync();
        QCOMPARE(store.status(), QSettings::NoError);
    }

    // Opens and loads the store at m_path with the owner " Firma Test ". Without a message list a
    // message from loading fails the test, so a plain open() is also a check that the store loads
    // silently.
    std::unique_ptr<ZurezereSettings> open(QStringList* messages = nullptr)
    {
        auto settings =
            std::make_unique<ZurezereSettings>(std::make_unique<QSettings>(m_path, StoreFormat), Owner);
        // FormCreate does the loading; before it the object does not yet hold the values of the
        // store.
        const QStringList loaded = settings->FormCreate();
        if (messages) {
            *messages = loaded;
        } else if (!loaded.isEmpty()) {
            // qFail is called directly because QFAIL contains a return without a value, which does
            // not fit a function with a result. It records the failure and goes on, so the caller
            // still gets a usable object.
            QTest::qFail(qPrintable(u"unexpected messages: "_s + loaded.join(u" | "_s)), __FILE__, __LINE__);
        }
        return settings;
    }

private Q_SLOTS:
    // Qt Test calls this before every data row, so no row sees a store that an earlier one wrote
    // to m_path.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(u"Zurezere.conf"_s);
        QFile::remove(m_path);
    }

    // A row gives the stored values by stored name and the expected ones by control name. Rows
    // about one value list just the control concerned.
    void loading_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QVariantMap>("expected");

        // With an empty map loading() writes nothing, so this row starts without a file.
        QTest::newRow("first start") << QVariantMap() << FirstStart();
        // The file exists, yet none of its names is a known setting, so the outcome has to equal
        // that of no file at all.
        QTest::newRow("only foreign values count as no key")
            << QVariantMap{{u"Fremd"_s, u"x"_s}} << FirstStart();
        // One known name is enough for the store to count. The owner name then replaces the
        // program name, and the missing AutoSave reads as on, where a first start shows "0".
        QTest::newRow("only Info2: switches on, length switch off")
            << QVariantMap{{u"Info2"_s, u"Hallo"_s}}
            << QVariantMap{{u"InfoText1"_s, u"Firma Test"_s},      {u"InfoText2"_s, u"Hallo"_s},
                           {u"AutomatischSpeichern"_s, u"1"_s},    {u"CheckBoxUmlaute"_s, u"1"_s},
                           {u"CB1InternenExcelReader"_s, u"1"_s},  {u"CB_NOWRAP"_s, u"0"_s},
                           {u"Edit_Hauptwarengruppe"_s, u"ZUV"_s}, {u"DefaultEinheit"_s, u"ST"_s}};
        // Covers every control. InfoText1 is the trimmed owner and not the stored "Alt".
        QTest::newRow("full store") << FullStore()
                                    << QVariantMap{{u"InfoText1"_s, u"Firma Test"_s},
                                                   {u"InfoText2"_s, u"Zwei"_s},
                                                   {u"InfoText3"_s, u"Drei"_s},
                                                   {u"Edit_Hauptwarengruppe"_s, u"ABC"_s},
                                                   {u"Edit_Hauptwarengruppelang"_s, u"Lang"_s},
                                                   {u"EDIT_Waehrung"_s, u"CHF"_s},
                                                   {u"DefaultEinheit"_s, u"KG"_s},
                                                   {u"AutomatischSpeichern"_s, u"1"_s},
                                                   {u"CheckBoxUmlaute"_s, u"0"_s},
                                                   {u"CB1InternenExcelReader"_s, u"0"_s},
                                                   {u"CB_NOWRAP"_s, u"1"_s}};
        // This row and the next two pin the rule for AutoSave: a text other than exactly "0" means
        // on. "0 " is not trimmed before the comparison, and an empty text is no "0" either.
        QTest::newRow("AutoSave yes is on")
            << QVariantMap{{u"AutoSave"_s, u"yes"_s}} << QVariantMap{{u"AutomatischSpeichern"_s, u"1"_s}};
        QTest::newRow("AutoSave 0 and blank is on")
            << QVariantMap{{u"AutoSave"_s, u"0 "_s}} << QVariantMap{{u"AutomatischSpeichern"_s, u"1"_s}};
        QTest::newRow("AutoSave empty is on")
            << QVariantMap{{u"AutoSave"_s, QString()}} << QVariantMap{{u"AutomatischSpeichern"_s, u"1"_s}};
        // ignoreWRAP follows the opposite rule, shown by four rows: exactly "1" means on, while
        // "yes", "1 " and "true" mean off.
        QTest::newRow("ignoreWRAP 1 is on")
            << QVariantMap{{u"ignoreWRAP"_s, u"1"_s}} << QVariantMap{{u"CB_NOWRAP"_s, u"1"_s}};
        QTest::newRow("ignoreWRAP yes is off")
            << QVariantMap{{u"ignoreWRAP"_s, u"yes"_s}} << QVariantMap{{u"CB_NOWRAP"_s, u"0"_s}};
        QTest::newRow("ignoreWRAP 1 and blank is off")
            << QVariantMap{{u"ignoreWRAP"_s, u"1 "_s}} << QVariantMap{{u"CB_NOWRAP"_s, u"0"_s}};
        QTest::newRow("ignoreWRAP true is off")
            << QVariantMap{{u"ignoreWRAP"_s, u"true"_s}} << QVariantMap{{u"CB_NOWRAP"_s, u"0"_s}};
        // The text is trimmed first and is then empty, so the default takes its place.
        QTest::newRow("HWG three blanks becomes ZUV")
            << QVariantMap{{u"HWG"_s, u"   "_s}} << QVariantMap{{u"Edit_Hauptwarengruppe"_s, u"ZUV"_s}};
        // Loading sets no length limit: five letters arrive uncut, although the default has three.
        QTest::newRow("HWG of five letters loads whole")
            << QVariantMap{{u"HWG"_s, u"ABCDE"_s}} << QVariantMap{{u"Edit_Hauptwarengruppe"_s, u"ABCDE"_s}};
        // Tabs and line ends go at both ends, but the two blanks inside "Müller  Bau" stay two.
        QTest::newRow("texts trimmed, inner blanks kept")
            << QVariantMap{{u"Info2"_s, u"\t Müller  Bau \r\n"_s},
                           {u"HWG"_s, u" A "_s},
                           {u"ME"_s, u"\tKG "_s}}
            << QVariantMap{{u"InfoText2"_s, u"Müller  Bau"_s},
                           {u"Edit_Hauptwarengruppe"_s, u"A"_s},
                           {u"DefaultEinheit"_s, u"KG"_s}};
        // A name that is present with blank text is treated like a missing one. EUR is stored as
        // an empty text here, and the currency still becomes "EUR".
        QTest::newRow("blank defaults filled")
            << QVariantMap{{u"HWGL"_s, u" \t"_s}, {u"EUR"_s, QString()}, {u"ME"_s, u"  "_s}}
            << QVariantMap{{u"Edit_Hauptwarengruppelang"_s, u"ZUV Hauptwarengruppe"_s},
                           {u"EDIT_Waehrung"_s, u"EUR"_s},
                           {u"DefaultEinheit"_s, u"ST"_s}};
        // Commas, semicolons and a leading @ mean something in the file format of QSettings, so
        // these texts arrive whole only if they were escaped on writing and unescaped on reading.
        QTest::newRow("texts with separators and markers")
            << QVariantMap{{u"Info2"_s, u"Müller, Berlin; Tel=030"_s}, {u"Info3"_s, u"@Zentrale #1"_s}}
            << QVariantMap{{u"InfoText2"_s, u"Müller, Berlin; Tel=030"_s},
                           {u"InfoText3"_s, u"@Zentrale #1"_s}};
    }

    void loading()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QVariantMap, expected);
        // Leaves the file absent for the first start, which is another case than a file with
        // nothing useful in it.
        if (!stored.isEmpty()) {
            writeStore(stored);
        }
        const auto settings = open();
        VerifyControls(settings->values(), expected);
    }

    // Loading stops at a value of another type: what came before is loaded, the rest keeps its
    // initial state; the next OK stores the value as text again.
    void otherType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("type");
        // Info2 is the first value read, so this row leaves all later ones at their initial state;
        // ME is the last, so its row loses just the unit.
        QTest::newRow("Info2 as a rectangle") << u"Info2"_s << QVariant(QRect(1, 2, 3, 4)) << u"QRect"_s;
        QTest::newRow("HWGL as bytes") << u"HWGL"_s << QVariant(QByteArray("Lang")) << u"QByteArray"_s;
        // Two items are needed: the comma between them makes the stored text read back as a list,
        // while a single item would come back as plain text.
        QTest::newRow("EUR as a list")
            << u"EUR"_s << QVariant(QStringList{u"EUR"_s, u"CHF"_s}) << u"QStringList"_s;
        QTest::newRow("Umlaute as a date") << u"Umlaute"_s << QVariant(QDate(2024, 1, 1)) << u"QDate"_s;
        // The name is in the store but its value has no type, which the message calls "unbekannt".
        // That differs from a missing name, which is filled without a message.
        QTest::newRow("ME invalid") << u"ME"_s << QVariant() << u"unbekannt"_s;
    }

    // Plants one value of a wrong type in a full store and works out from the order of loading
    // which controls must hold stored values and which initial ones.
    void otherType()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QString, type);
        QVariantMap stored = FullStore();
        // Replaces the sound value of the full store, since insert overwrites an existing key.
        stored.insert(name, value);
        writeStore(stored);

        // The message of old, then the store file and what is wrong with the value.
        QStringList messages;
        auto settings = open(&messages);
        // Comparing the whole list also shows that there is one message and not one for each later
        // value. The three texts go into a single arg() call, so a percent sign in the path is not
        // taken for a placeholder.
        QCOMPARE(messages,
                 QStringList{u"Ungültiger Datentyp für '%1'\nEinstellungsdatei %2: der gespeicherte "
                             u"Wert ist kein Text, sondern vom Typ %3"_s.arg(
                                 name, QDir::toNativeSeparators(m_path), type)});

        // The order of loading, with the control of each value.
        const QList<std::pair<QString, QString>> order = {
            {u"Info2"_s, u"InfoText2"_s},           {u"Info3"_s, u"InfoText3"_s},
            {u"HWG"_s, u"Edit_Hauptwarengruppe"_s}, {u"HWGL"_s, u"Edit_Hauptwarengruppelang"_s},
            {u"EUR"_s, u"EDIT_Waehrung"_s},         {u"AutoSave"_s, u"AutomatischSpeichern"_s},
            {u"Umlaute"_s, u"CheckBoxUmlaute"_s},   {u"Intern"_s, u"CB1InternenExcelReader"_s},
            {u"ignoreWRAP"_s, u"CB_NOWRAP"_s},      {u"ME"_s, u"DefaultEinheit"_s}};
        // What a control holds when its value was reached before the faulty one, taken from
        // FullStore().
        const QVariantMap loaded = {{u"InfoText2"_s, u"Zwei"_s},
                                    {u"InfoText3"_s, u"Drei"_s},
                                    {u"Edit_Hauptwarengruppe"_s, u"ABC"_s},
                                    {u"Edit_Hauptwarengruppelang"_s, u"Lang"_s},
                                    {u"EDIT_Waehrung"_s, u"CHF"_s},
                                    {u"AutomatischSpeichern"_s, u"1"_s},
                                    {u"CheckBoxUmlaute"_s, u"0"_s},
                                    {u"CB1InternenExcelReader"_s, u"0"_s},
                                    {u"CB_NOWRAP"_s, u"1"_s},
                                    {u"DefaultEinheit"_s, u"KG"_s}};
        // Not the same as FirstStart(): the main group and its text are empty here, because a load
        // that stops does not get as far as filling blank fields. Currency and unit already start
        // with "EUR" and "ST".
        const QVariantMap initial = {{u"InfoText2"_s, QString()},
                                     {u"InfoText3"_s, QString()},
                                     {u"Edit_Hauptwarengruppe"_s, QString()},
                                     {u"Edit_Hauptwarengruppelang"_s, QString()},
                                     {u"EDIT_Waehrung"_s, u"EUR"_s},
                                     {u"AutomatischSpeichern"_s, u"0"_s},
                                     {u"CheckBoxUmlaute"_s, u"1"_s},
                                     {u"CB1InternenExcelReader"_s, u"1"_s},
                                     {u"CB_NOWRAP"_s, u"0"_s},
                                     {u"DefaultEinheit"_s, u"ST"_s}};
        // Expected in every row, even when the very first value is the faulty one, because the
        // owner name does not depend on the values that follow.
        QVariantMap expected{{u"InfoText1"_s, u"Firma Test"_s}};
        bool reached = false;
        for (const auto& [valueName, control] : order) {
            // Stays true once the faulty value is met. For the row EUR, the info texts and both
            // main group fields are expected as loaded ("Zwei", "Drei", "ABC", "Lang"); from the
            // currency on, the initial values apply: "EUR", then "0" for automatic saving, and so
            // on.
            reached = reached || valueName == name;
            expected.insert(control, reached ? initial.value(control) : loaded.value(control));
        }
        VerifyControls(settings->values(), expected);

        // OK after a stopped load has to overwrite the faulty value as well.
        settings->BitBtn1Click();
        // Destroying the object releases its QSettings, so pending changes are written before
        // another one reads the file.
        settings.reset();
        const QSettings store(m_path, StoreFormat);
        // Plain text reads back as a QString, whereas a rectangle, a date or a list would come
        // back as its own type.
        QCOMPARE(store.value(name).typeId(), QMetaType::QString);
        // The result is not needed: open() without a message list fails the test if the rewritten
        // store still gives a message.
        open();
    }

    // What a run does to its own copy: the four default-value fields are filled when blank, a
    // text that is not blank stays as it is, untrimmed, and nothing else changes.
    void withDefaults_data()
    {
        // The expected text equals the given one where nothing may be filled.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty main group becomes ZUV") << u"Edit_Hauptwarengruppe"_s << QString() << u"ZUV"_s;
        // This row and the control character row set out what counts as blank: tabs, line ends and
        // characters such as 0x01 and 0x1f, besides the blank itself.
        QTest::newRow("blanks and line ends count as empty")
            << u"Edit_Hauptwarengruppelang"_s << u" \t\r\n"_s << u"ZUV Hauptwarengruppe"_s;
        QTest::newRow("emptied currency becomes EUR") << u"EDIT_Waehrung"_s << QString() << u"EUR"_s;
        QTest::newRow("control characters count as blank")
            << u"DefaultEinheit"_s << QString(u"\x01\x1f "_s) << u"ST"_s;
        // Loading would trim this text to "KG"; filling the defaults must not.
        QTest::newRow("unit with blanks kept untrimmed") << u"DefaultEinheit"_s << u" KG "_s << u" KG "_s;
        // QString::trimmed() would remove U+00A0, so a blank test built on it would fill in "ZUV"
        // here. The expected result keeps the character as content.
        QTest::newRow("a no-break space is no blank")
            << u"Edit_Hauptwarengruppe"_s << QString(QChar(0x00a0)) << QString(QChar(0x00a0));
        // The info texts have no default, so an empty one is a valid value.
        QTest::newRow("empty info text stays empty") << u"InfoText2"_s << QString() << QString();
        QTest::newRow("switch stays off") << u"CB1InternenExcelReader"_s << u"0"_s << u"0"_s;
    }

    void withDefaults()
    {
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // Every default-value field set, so that only the field of the row can change.
        SettingsValues given = WithDefaults(SettingsValues());
        // Set after the defaults, so a blank value reaches the call under test instead of being
        // filled here.
        SetControl(given, control, value);

        const SettingsValues filled = WithDefaults(given);
        QCOMPARE(Control(filled, control), expected);
        // WithDefaults works on a copy: the settings handed in still hold the blank text.
        QCOMPARE(Control(given, control), value);
        // Walks the whole table, so a setting added later is covered without a change here.
        for (const SettingEntry& entry : SettingsTable()) {
            if (entry.name != control) {
                QCOMPARE(entry.valueText(filled), entry.valueText(given));
            }
        }
    }

    // Shows that OK on a first start writes the full set of values, and that the owner name goes
    // into Info1 although InfoText1 displays the program name.
    void okOnFirstStartWritesAllValues()
    {
        auto settings = open();
        settings->FormActivate();
        settings->BitBtn1Click();
        // Storing does not switch the displayed line to the owner name; that happens at the next
        // load.
        QCOMPARE(settings->values().InfoText1, u"Ridezizi-Roverezuv 1.0"_s);
        settings.reset();

        const QSettings store(m_path, StoreFormat);
        // Info1 is expected with the blanks around the owner name. They are trimmed for display,
        // not for the store.
        const QVariantMap expected = {{u"Info1"_s, Owner},
                                      {u"Info2"_s, QString()},
                                      {u"Info3"_s, QString()},
                                      {u"HWG"_s, u"ZUV"_s},
                                      {u"HWGL"_s, u"ZUV Hauptwarengruppe"_s},
                                      {u"EUR"_s, u"EUR"_s},
                                      {u"ME"_s, u"ST"_s},
                                      {u"AutoSave"_s, u"0"_s},
                                      {u"Umlaute"_s, u"1"_s},
                                      {u"Intern"_s, u"1"_s},
                                      {u"ignoreWRAP"_s, u"0"_s}};
        // The count and the lookups below belong together: equal size with every expected name
        // found means that no other key was written.
        QCOMPARE(store.allKeys().size(), expected.size());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QVariant value = store.value(it.key());
            // The switches must be text too, "0" or "1", and not a typed value.
            QCOMPARE(value.typeId(), QMetaType::QString);
            QCOMPARE(value.toString(), it.value().toString());
        }

        // The next start shows the owner name.
        QCOMPARE(open()->values().InfoText1, u"Firma Test"_s);
    }

    // A control's text is stored as the control holds it and shown trimmed after the next start.
    void storing_data()
    {
        // "control" is set, "name" is where its value lands in the store, "stored" is the raw text
        // there and "reloaded" is what the control shows after a new load.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("reloaded");
        // Both halves of the rule in one row: " A " goes into the store untouched and comes back
        // as "A".
        QTest::newRow("HWG with blanks")
            << u"Edit_Hauptwarengruppe"_s << u" A "_s << u"HWG"_s << u" A "_s << u"A"_s;
        // The default is filled in on OK already, so the file never holds the empty text. The
        // first "EUR" after the value is the stored name, the next two are the currency.
        QTest::newRow("emptied currency")
            << u"EDIT_Waehrung"_s << QString() << u"EUR"_s << u"EUR"_s << u"EUR"_s;
        QTest::newRow("blank unit") << u"DefaultEinheit"_s << u" \t "_s << u"ME"_s << u"ST"_s << u"ST"_s;
        QTest::newRow("unit with a tab")
            << u"DefaultEinheit"_s << u"\tKG "_s << u"ME"_s << u"\tKG "_s << u"KG"_s;
        QTest::newRow("info with separators") << u"InfoText2"_s << u"Müller, Berlin; Tel=030"_s << u"Info2"_s
                                              << u"Müller, Berlin; Tel=030"_s << u"Müller, Berlin; Tel=030"_s;
        QTest::newRow("info starting with @")
            << u"InfoText3"_s << u"@Zentrale"_s << u"Info3"_s << u"@Zentrale"_s << u"@Zentrale"_s;
        // The four switch rows each set the opposite of the first start state, so a switch that
        // was not stored would show: automatic saving goes from "0" to "1", the umlauts from "1"
        // to "0".
        QTest::newRow("automatic saving on")
            << u"AutomatischSpeichern"_s << u"1"_s << u"AutoSave"_s << u"1"_s << u"1"_s;
        QTest::newRow("umlauts off") << u"CheckBoxUmlaute"_s << u"0"_s << u"Umlaute"_s << u"0"_s << u"0"_s;
        QTest::newRow("automation reader")
            << u"CB1InternenExcelReader"_s << u"0"_s << u"Intern"_s << u"0"_s << u"0"_s;
        QTest::newRow("length limits ignored")
            << u"CB_NOWRAP"_s << u"1"_s << u"ignoreWRAP"_s << u"1"_s << u"1"_s;
    }

    void storing()
    {
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(QString, reloaded);

        auto settings = open();
        settings->FormActivate();
        // values() gives access to the live settings, so this edits them in place as a control
        // would.
        SetControl(settings->values(), control, value);
        settings->BitBtn1Click();
        // The object has to be gone before the file is read, so that nothing is left unwritten in
        // it.
        settings.reset();

        // Read with plain QSettings to see the raw text; a load through the class would trim it
        // and hide the blanks.
        QCOMPARE(QSettings(m_path, StoreFormat).value(name).toString(), stored);
        // The temporary object lives until the end of the whole expression, so the values are
        // still valid while Control() copies the text out.
        QCOMPARE(Control(open()->values(), control), reloaded);
    }

    // Abort puts back the texts, automatic saving and the umlaut switch; the unit, the reader
    // and the length switch stay as set. Nothing is stored.
    void abort_data()
    {
        // "expected" is the value from FullStore() for the controls that are put back and the
        // edited one for those that keep their state.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("info text 2 restored") << u"InfoText2"_s << u"Neu"_s << u"Zwei"_s;
        QTest::newRow("info text 3 restored") << u"InfoText3"_s << u"Neu"_s << u"Drei"_s;
        QTest::newRow("main group restored") << u"Edit_Hauptwarengruppe"_s << u"XY"_s << u"ABC"_s;
        QTest::newRow("main group text restored") << u"Edit_Hauptwarengruppelang"_s << u"Neu"_s << u"Lang"_s;
        QTest::newRow("currency restored") << u"EDIT_Waehrung"_s << u"USD"_s << u"CHF"_s;
        QTest::newRow("automatic saving restored") << u"AutomatischSpeichern"_s << u"0"_s << u"1"_s;
        QTest::newRow("umlauts restored") << u"CheckBoxUmlaute"_s << u"1"_s << u"0"_s;
        QTest::newRow("unit kept") << u"DefaultEinheit"_s << u"LFM"_s << u"LFM"_s;
        // The unit is not put back to the stored "KG". It keeps the edit, which is blank, and
        // abort then fills the default "ST".
        QTest::newRow("emptied unit filled") << u"DefaultEinheit"_s << QString() << u"ST"_s;
        // Stored as "0" and set to "1"; the edit wins. The next row does the same the other way
        // round.
        QTest::newRow("reader switch kept") << u"CB1InternenExcelReader"_s << u"1"_s << u"1"_s;
        QTest::newRow("length switch kept") << u"CB_NOWRAP"_s << u"0"_s << u"0"_s;
    }

    void abort()
    {
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // The edit in every row differs from the value stored here, so putting back and keeping
        // give different results.
        writeStore(FullStore());
        const QByteArray before = FileContent(m_path);

        auto settings = open();
        settings->FormActivate();
        // The edit comes after loading and activating, so the values to be put back are those in
        // force before it.
        SetControl(settings->values(), control, value);
        settings->BitbtnCancelClick();
        QCOMPARE(Control(settings->values(), control), expected);
        // Abort sets the line to the owner name with its blanks, where loading had shown it
        // trimmed.
        QCOMPARE(settings->values().InfoText1, Owner);
        // A QSettings writes pending changes when it is destroyed, so the bytes can be compared
        // only after this.
        settings.reset();
        QCOMPARE(FileContent(m_path), before);
    }

    // On a first start abort does not return to the program name: InfoText1 turns into the owner
    // name.
    void abortOnFirstStartShowsOwner()
    {
        auto settings = open();
        settings->FormActivate();
        // Blank on purpose, so the "ZUV" expected below shows that abort does not leave a
        // default-value field empty.
        settings->values().Edit_Hauptwarengruppe.clear();
        settings->BitbtnCancelClick();
        QCOMPARE(settings->values().InfoText1, Owner);
        QCOMPARE(settings->values().Edit_Hauptwarengruppe, u"ZUV"_s);
        settings.reset();
        // Neither loading, activating nor aborting may create the store, or the next start would
        // no longer count as the first.
        QVERIFY(!QFile::exists(m_path));
    }

    // A damaged file: its readable values are used, the user is told, and OK writes a sound file.
    void damagedFile_data()
    {
        // Static, because fromRawData refers to the array without copying it and the rows are used
        // after this function has returned. The array holds a zero byte in the middle, so its
        // length is taken from sizeof less the closing zero: 13 - 1 = 12 bytes.
        static const char Garbage[] = "\x01\x02\xff\xfe\x00 x\n=\n[x";
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("hwg");
        QTest::newRow("binary garbage") << QByteArray::fromRawData(Garbage, sizeof(Garbage) - 1) << u"ZUV"_s;
        // The section header lacks its bracket, but the line below it can be read, so "ABC" is
        // expected and not the default.
        QTest::newRow("unclosed section") << QByteArray("[General\nHWG=ABC\n") << u"ABC"_s;
    }

    void damagedFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, hwg);
        QFile file(m_path);
        // Written as raw bytes, since QSettings itself would not produce such a file.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes the bytes, so the load below sees the whole content.
        file.close();

        QStringList messages;
        auto settings = open(&messages);
        // One message for the file as a whole; the test fixes its count and the path in it, not
        // the wording.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QDir::toNativeSeparators(m_path)), qPrintable(messages.first()));
        QCOMPARE(settings->values().Edit_Hauptwarengruppe, hwg);

        // A change besides the readable values, so the reopened store must hold both the new text
        // and what was saved from the damaged file.
        settings->values().InfoText2 = u"Neu"_s;
        settings->BitBtn1Click();
        settings.reset();
        // This open() accepts no message, so it also proves that OK replaced the damaged content
        // with a file that loads cleanly.
        const auto reopened = open();
        QCOMPARE(reopened->values().InfoText2, u"Neu"_s);
        QCOMPARE(reopened->values().Edit_Hauptwarengruppe, hwg);
    }

    // The store cannot be written: OK says so instead of losing the settings silently, naming
    // the store file and the system's reason; the values stay in effect.
    void storeCannotBeWritten_data()
    {
        // An empty blocker means that the path itself is free, as in the row with the full disk.
        QTest::addColumn<QString>("blocker"); // what stands in the way, created empty (if any)
        QTest::addColumn<bool>("folder");     // the blocker is a folder, else a file
        QTest::addColumn<bool>("full");       // no file may grow (a full disk)
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("reason");
        // (On Windows the cause of the first is the system's own text, in the system's language.)
#ifdef Q_OS_WIN
        const QString notAFolder;
#else
        // The reason is derived from the system's text for the error number and not typed out, so
        // it follows the wording of the C library.
        const QString notAFolder = GermanCauses(QString::fromLocal8Bit(std::strerror(ENOTDIR)));
#endif
        // The store would lie two levels below "kein-ordner", which is a file, so its folder
        // cannot be created.
        QTest::newRow("a file where the store's folder should be")
            << u"kein-ordner"_s << false << false << u"kein-ordner/ZUV/Zurezere.conf"_s << notAFolder;
        QTest::newRow("a folder where the store should be")
            << u"ordner.conf"_s << true << false << u"ordner.conf"_s << u"der Name ist der eines Ordners"_s;
        // The error is EFBIG because the test lowers the file size limit of the process; a disk
        // that is really full would report another error number.
        QTest::newRow("a full disk") << QString() << false << true << u"voll.conf"_s
                                     << GermanCauses(QString::fromLocal8Bit(std::strerror(EFBIG)));
    }

    // (On Windows these stores are the INI files that ZUREZERE_SETTINGS may name.)
    void storeCannotBeWritten()
    {
        QFETCH(QString, blocker);
        QFETCH(bool, folder);
        QFETCH(bool, full);
        QFETCH(QString, store);
        QFETCH(QString, reason);
#ifdef Q_OS_WIN
        if (full)
            QSKIP("Windows has no file-size limit (setrlimit) to stand for a full disk");
#endif
        if (folder) {
            // The folder takes the exact name of the store file, so the path exists but cannot be
            // written as a file.
            QVERIFY(QDir(m_dir.path()).mkpath(blocker));
        } else if (!blocker.isEmpty()) {
            // Creates an empty file; it is closed when the object goes out of scope, before the
            // settings are opened.
            QFile blockerFile(m_dir.filePath(blocker));
            QVERIFY(blockerFile.open(QIODevice::WriteOnly));
        }
        const QString path = m_dir.filePath(store);
        // Built directly and not through open(), because the path varies with the row.
        ZurezereSettings settings(std::make_unique<QSettings>(path, StoreFormat), Owner);
        settings.FormCreate();
        // Differs from the initial "EUR", so the check after the failed OK can tell whether the
        // value was kept.
        settings.values().EDIT_Waehrung = u"CHF"_s;

#ifndef Q_OS_WIN
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored the write fails with EFBIG instead, and that is the error the test wants
        // to see.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit none = old;
        // Only the soft limit drops to 0. The hard limit keeps its value, so the process may raise
        // the soft one again without special rights.
        none.rlim_cur = 0;
        if (full) {
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &none), 0);
        }
#endif
        // Stays empty if OK throws nothing, which then fails the comparison below.
        QString message;
        try {
            settings.BitBtn1Click();
        } catch (const Error& error) {
            message = error.message();
        }
#ifndef Q_OS_WIN
        // Undone before the first check, since a failing check leaves the function at once and the
        // test log itself may go to a file. It runs for every row and changes nothing where no
        // limit was set.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
#endif

        // The message names Info1 whichever obstacle the row sets up, followed by the store file
        // and the reason.
        const QString expected = u"Fehler beim Setzen der Daten für 'Info1'\nEinstellungsdatei %1: %2"_s.arg(
            QDir::toNativeSeparators(path), reason);
        // Without a known reason the message must begin as expected and have further text after
        // the colon; a bare colon would fail.
        if (reason.isEmpty())
            QVERIFY2(message.startsWith(expected) && message.size() > expected.size(), qPrintable(message));
        else
            QCOMPARE(message, expected);
        QCOMPARE(settings.values().EDIT_Waehrung, u"CHF"_s);
        if (!blocker.isEmpty()) {
            // The obstacle must still be what it was: a folder has not been replaced by a file,
            // nor a file by a folder.
            QCOMPARE(QFileInfo(m_dir.filePath(blocker)).isDir(), folder);
        }
        // QSettings saves through a temporary file named after the target with a suffix, which the
        // pattern matches. In the first row the folder does not exist and the list is empty
        // anyway.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList({u"*.conf.*"_s}, QDir::Files | QDir::Hidden),
                 QStringList()); // no temporary file left behind
    }

    // The program's own store is the user's file only; system-wide values neither count as the
    // key nor fill a setting. The owner name comes from the system-wide file.
    void userStoreAndOwnerName_data()
    {
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<QString>("owner");
        QTest::newRow("no system file") << QByteArray() << u"Ridezizi-Roverezuv 1.0"_s;
        // HWG=SYS is the bait: the main group must still show "ZUV", so the system-wide value is
        // neither loaded nor taken as a sign of an existing store.
        QTest::newRow("owner set") << QByteArray("[General]\nOwnerName=Haustechnik Kurz GmbH\nHWG=SYS\n")
                                   << u"Haustechnik Kurz GmbH"_s;
        // The quotes keep the outer blanks when the file is read, and the owner name is expected
        // with them.
        QTest::newRow("owner with blanks kept")
            << QByteArray("[General]\nOwnerName=\"  Kurz  \"\n") << u"  Kurz  "_s;
        // Without quotes QSettings reads this line as a list of two texts. The owner name has to
        // be put together again, comma included.
        QTest::newRow("owner with a comma")
            << QByteArray("[General]\nOwnerName=Kurz GmbH, Berlin\n") << u"Kurz GmbH, Berlin"_s;
        // A name of blanks alone counts as none, with the same result as a missing file.
        QTest::newRow("blank owner") << QByteArray("[General]\nOwnerName=\"   \"\n")
                                     << u"Ridezizi-Roverezuv 1.0"_s;
    }

    void userStoreAndOwnerName()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows keeps the stores in the registry: registryHoldsTextValues");
#endif
        QFETCH(QByteArray, system);
        QFETCH(QString, owner);
        const QString userDir = m_dir.filePath(u"user"_s);
        const QString systemDir = m_dir.filePath(u"system"_s);
        QVERIFY(QDir().mkpath(systemDir + u"/ZUV"_s));
        // The rows share these folders, and OK in an earlier row has written a store here. Without
        // the removal only the first row would be a first start.
        QFile::remove(userDir + u"/ZUV/Zurezere.conf"_s);
        QFile systemFile(systemDir + u"/ZUV/Zurezere.conf"_s);
        // An empty array stands for no file at all, so one that may be there is removed.
        if (system.isEmpty()) {
            systemFile.remove();
        } else {
            QVERIFY(systemFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            systemFile.write(system);
            systemFile.close();
        }
        // setPath applies to QSettings objects created afterwards, so both calls come before
        // LoadOwnerName() and the constructor. The paths hold for the rest of the process.
        QSettings::setPath(StoreFormat, QSettings::UserScope, userDir);
        QSettings::setPath(StoreFormat, QSettings::SystemScope, systemDir);

        QCOMPARE(LoadOwnerName(), owner);
        // With a null store the class opens its own one, which the last check finds below userDir.
        ZurezereSettings settings(nullptr, LoadOwnerName());
        QCOMPARE(settings.FormCreate(), QStringList());
        // The first start values apply in every row, whatever the system-wide file holds.
        VerifyControls(settings.values(), FirstStart());
        settings.BitBtn1Click();
        // Read from the user's file, so the owner name was copied from the system-wide store into
        // the user's own. The name with a comma must come back as one text here.
        QCOMPARE(QSettings(userDir + u"/ZUV/Zurezere.conf"_s, StoreFormat).value(u"Info1"_s).toString(),
                 owner);
    }

    // Something in the place of a store file that reading would wait on (a pipe) or cannot read:
    // the start goes on at once with the defaults, the user is told which file and why, and OK
    // writes nothing there. The system-wide file then gives no owner.
    void storeThatIsNoFile_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // The same reason is expected twice, in the message at the start and in the error on OK.
        QTest::newRow("user store a pipe")
            << u"user"_s << u"pipe"_s << u"sie ist eine Pipe (FIFO), keine Datei"_s;
        QTest::newRow("user store a folder")
            << u"user"_s << u"folder"_s << u"sie ist ein Ordner, keine Datei"_s;
        // An empty reason means that nothing is reported: the owner name merely falls back to the
        // program name.
        QTest::newRow("system store a pipe") << u"system"_s << u"pipe"_s << QString();
    }

    void storeThatIsNoFile()
    {
        QFETCH(QString, scope);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // The data tag makes the folders unique to the row, so a pipe or folder left by one row
        // does not get in the way of the next.
        const QString userDir = m_dir.filePath(u"pipe-user-"_s + QString::fromUtf8(QTest::currentDataTag()));
        const QString systemDir =
            m_dir.filePath(u"pipe-system-"_s + QString::fromUtf8(QTest::currentDataTag()));
        // Both parent folders exist, so the store that the row does not touch is simply missing
        // and cannot add an error of its own.
        QVERIFY(QDir().mkpath(userDir + u"/ZUV"_s));
        QVERIFY(QDir().mkpath(systemDir + u"/ZUV"_s));
        const QString store = (scope == u"user"_s ? userDir : systemDir) + u"/ZUV/Zurezere.conf"_s;
        if (kind == u"pipe"_s) {
            // On POSIX systems opening a pipe for reading waits until someone writes to it. Nobody
            // does here, so a load that opened it would hang the test.
            ZZ_MAKE_PIPE(store);
        } else {
            // Creates a folder that itself bears the name of the store file.
            QVERIFY(QDir().mkpath(store));
        }
#ifdef Q_OS_WIN
        // Windows' own store is the registry; the file named by ZUREZERE_SETTINGS takes its place.
        qputenv("ZUREZERE_SETTINGS", QFile::encodeName(store));
        // Clears the variable on every way out, including a failed check and the early return
        // below. The guard needs a name, or it would run at once.
        const auto unset = qScopeGuard([] { qunsetenv("ZUREZERE_SETTINGS"); });
#else
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userDir);
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, systemDir);
#endif

        // Comes first because this already reads the system-wide store and must not wait on the
        // pipe.
        QCOMPARE(LoadOwnerName(), u"Ridezizi-Roverezuv 1.0"_s);
        ZurezereSettings settings(nullptr, LoadOwnerName());
        const QStringList messages = settings.FormCreate();
        VerifyControls(settings.values(), FirstStart());
        if (reason.isEmpty()) {
            // The row with the system-wide store ends here; the user's store is free, so there is
            // no failing OK to check.
            QCOMPARE(messages, QStringList());
            return;
        }
        // Compared as a whole list, so an unreadable store is reported once.
        QCOMPARE(messages, QStringList{u"Die Einstellungsdatei '%1' kann nicht gelesen werden und wurde "
                                       u"ignoriert: %2."_s.arg(QDir::toNativeSeparators(store), reason)});
        QString message;
        try {
            settings.BitBtn1Click();
        } catch (const Error& error) {
            message = error.message();
        }
        // OK gives the same reason as the start did, this time as an error.
        QCOMPARE(message, u"Fehler beim Setzen der Daten für 'Info1'\nEinstellungsdatei %1: %2"_s.arg(
                              QDir::toNativeSeparators(store), reason));
        // The pipe or folder must not have been replaced by a regular file, which saving through a
        // temporary file and a rename could do to a pipe.
        QCOMPARE(QFileInfo(store).isFile(), false);
    }

    // The user's store in the registry holds every value as text (REG_SZ), switches as "1" and
    // "0", whatever type Qt would give it; a value of another type stops loading; the owner name
    // comes from the installation's key.
    void registryHoldsTextValues()
    {
#ifndef Q_OS_WIN
        QSKIP("The registry is Windows' store");
#else
        // The same path is used under both roots: the current user for the store, the local
        // machine for the owner name.
        const wchar_t* const key = L"Software\\ZUV\\Zurezere";
        // Without the user's key the settings begin as on a first start.
        RegDeleteTreeW(HKEY_CURRENT_USER, key);
        const std::wstring owner = L"Haustechnik Müller, Köln";
        HKEY installation = nullptr;
        // Writing below the local machine root normally needs administrator rights; without them
        // the test ends here with the error code.
        QCOMPARE(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                 &installation, nullptr),
                 LONG(ERROR_SUCCESS));
        // The size is in bytes and includes the closing zero: 24 characters plus 1, at 2 bytes
        // each, give 50.
        RegSetValueExW(installation, L"OwnerName", 0, REG_SZ, reinterpret_cast<const BYTE*>(owner.c_str()),
                       DWORD((owner.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(installation);
        QCOMPARE(LoadOwnerName(), QString::fromStdWString(owner));
        // The value has been read and is taken out again; from here on the owner name is passed as
        // an argument.
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key, L"OwnerName");

        ZurezereSettings settings(nullptr, QString::fromStdWString(owner));
        settings.FormCreate();
        settings.BitBtn1Click();
        int switches = 0;
        for (const SettingEntry& entry : SettingsTable()) {
            const std::wstring name = entry.storedName.toString().toStdWString();
            DWORD type = 0;
            wchar_t data[1024] = {};
            // In bytes, not characters: 1024 of them make 2048. The call replaces it with the size
            // of the value it found.
            DWORD size = sizeof data;
            // RRF_RT_ANY accepts every type, so a wrong one shows up in the type check below and
            // not as a failed read.
            QCOMPARE(RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), RRF_RT_ANY, &type, data, &size),
                     LONG(ERROR_SUCCESS));
            QCOMPARE(type, DWORD(REG_SZ));
            const QString text = QString::fromWCharArray(data);
            // Info1 is the exception: the store holds the owner name, while its control still
            // shows the program name of the first start. For the others the stored text equals
            // that of the control.
            QCOMPARE(text, entry.loading == SettingLoading::OwnerName ? QString::fromStdWString(owner)
                                                                      : entry.valueText(settings.values()));
            if (entry.isSwitch()) {
                QVERIFY2(text == u"1"_s || text == u"0"_s, qPrintable(text));
                ++switches;
            }
        }
        // Without a switch in the table the check above would have tested nothing, and the search
        // below would have no entry to return.
        QVERIFY(switches > 0);

        // A number where text belongs, as Qt would store an int.
        const SettingEntry& planted = *std::find_if(SettingsTable().begin(), SettingsTable().end(),
                                                    [](const SettingEntry& e) { return e.isSwitch(); });
        const DWORD one = 1;
        // Written past the class, directly into the store that OK has just filled, so this is the
        // one value with a type other than text.
        RegSetKeyValueW(HKEY_CURRENT_USER, key, planted.storedName.toString().toStdWString().c_str(),
                        REG_DWORD, &one, sizeof one);
        // A second object, because loading happens in FormCreate; the owner name plays no part in
        // this check and is left empty.
        ZurezereSettings reloaded(nullptr, QString());
        const QStringList messages = reloaded.FormCreate();
        // Deleted before the checks, so a failing one does not leave the planted number in the
        // registry.
        RegDeleteTreeW(HKEY_CURRENT_USER, key);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(u"Ungültiger Datentyp für '%1'"_s.arg(planted.storedName)),
                 qPrintable(messages.first()));
#endif
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestZurezereSettings)
#include "TestZurezereSettings.moc"
