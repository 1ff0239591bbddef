/*
 * Drives the settings dialog with simulated keys, clicks and wheel turns and compares three
 * layers: what the widgets show, what the settings object holds and what the store file contains.
 * A test first fills the store if it needs one, then calls create(), which builds the settings
 * over that file and the dialog over the settings, and then shows the dialog. Edits reach the
 * settings object at once, while the file changes only when the dialog is left with OK or Enter.
 * The fixture's members are shared by the test functions, so init() and cleanup() reset them
 * around every data row.
 */
#include "settings/gui/F_ZurezereSettings.h"
#include "settings/ZurezereSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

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

// The blanks at both ends are deliberate test data. The store must receive the name with them,
// while the settings object holds "Firma Test" after loading and gets the padded form back on
// abort, so the tests can tell the two apart.
const QString Owner = u" Firma Test "_s;

// The label of a field, or the caption of a check box or button.
QString Caption(const QDialog& dialog, QWidget* control)
{
    // Check boxes and push buttons both derive from QAbstractButton and carry their own caption,
    // so they are handled before the search for a label.
    if (const auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    // A label belongs to a field only through its buddy, the link that also makes its keyboard
    // shortcut work. A label merely placed beside the field is not found, so the caption test
    // covers that link too.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->buddy() == control) {
            return label->text();
        }
    }
    // A marker text instead of an empty string: a field without a label then fails the comparison
    // with a readable message and cannot match an expected empty caption.
    return u"<no label>"_s;
}

// The text of an edit or combo box, or "1"/"0" for a check box.
QString State(QWidget* control)
{
    if (const auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text();
    }
    // For an editable combo box currentText() is the text in its edit line, so typed text that is
    // not in the list is returned as well.
    if (const auto* box = qobject_cast<QComboBox*>(control)) {
        return box->currentText();
    }
    if (const auto* box = qobject_cast<QCheckBox*>(control)) {
        return box->isChecked() ? u"1"_s : u"0"_s;
    }
    // Push buttons end up here. The control table expects exactly this text for BitBtn1 and
    // BitbtnCancel, so changing it means changing those rows.
    return u"<no state>"_s;
}

} // namespace

// Qt Test runs all slots on one object of this class, calling init() and cleanup() around each
// data row. A slot ending in _data supplies the rows for the slot with the same name without that
// ending.
class TestF_ZurezereSettings : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;
    // Declared before m_dialog, which is built over a reference to this object. Members are
    // destroyed in reverse order, so the dialog goes first even when cleanup() has not run.
    std::unique_ptr<ZurezereSettings> m_settings;
    std::unique_ptr<TForm_ZurezereSettings> m_dialog;
    QStringList m_messages;

    // The settings over the temporary store and the dialog over them; `load` runs the loading.
    void create(bool load = true)
    {
        // The settings object takes ownership of the QSettings. The path must be final and any
        // prepared store content written before this call, because FormCreate() below already
        // works with the file.
        m_settings =
            std::make_unique<ZurezereSettings>(std::make_unique<QSettings>(m_path, StoreFormat), Owner);
        if (load) {
            // The loading must return an empty list, so a test that calls create() also asserts
            // that loading raised no complaint, even for the unusable path in storingFails().
            QCOMPARE(m_settings->FormCreate(), QStringList());
        }
        m_dialog = std::make_unique<TForm_ZurezereSettings>(*m_settings);
        // Collects the dialog's messages in a list, so that a test can count and read them. The
        // lambda captures this, which is valid because the dialog is destroyed before the test
        // object.
        m_dialog->setMessageHandler([this](const QString& text) { m_messages.append(text); });
    }

    // Looks a widget up by object name and type. It aborts the whole run when nothing matches, so
    // callers may use the result without a null check.
    template <typename T = QWidget> T* control(const QString& name)
    {
        T* widget = m_dialog->findChild<T*>(name);
        if (!widget) {
            qFatal("no control %s", qPrintable(name));
        }
        return widget;
    }

    // Has to run before create(), since the values are read during loading. The local QSettings
    // writes its pending changes to the file when it is destroyed at the end of this function.
    void writeStore(const QVariantMap& values)
    {
        QSettings store(m_path, StoreFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            store.setValue(it.key(), it.value());
        }
    }

    // Returns the raw bytes instead of parsed values, so that comparing two results reveals any
    // rewrite of the file, even one that leaves the values equal.
    QByteArray storeContent() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Replaces the text of an edit or a combo box as the user does.
    void retype(const QString& name, const QString& text)
    {
        // Works with key events rather than setText(), so length limits and the signals for user
        // edits take effect. Ctrl+A and Delete empty the field first; with an empty text no
        // further key follows and the field stays empty. An editable combo box passes the keys on
        // to its edit line.
        QWidget* widget = control(name);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(widget, Qt::Key_Delete);
        QTest::keyClicks(widget, text);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Set again for every row because storingFails() points it elsewhere. The directory is
        // shared by the whole run, so the file of the previous row has to be removed for a test to
        // start with an empty store.
        m_path = m_dir.filePath(u"Zurezere.conf"_s);
        QFile::remove(m_path);
        m_messages.clear();
    }

    void cleanup()
    {
        // The dialog refers to the settings object and therefore has to go first.
        m_dialog.reset();
        m_settings.reset();
    }

    // Every control as the form holds it before the store is loaded.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("state");
        // A limit of -1 means that controls() does not check a maximum length for the row.
        QTest::addColumn<int>("limit");

        const QString unitHint = u"Dieser Wert wird verwendet, wenn kein Wert für die Mengeneinheit in der "
                                 u"Exceltabelle vorhanden ist."_s;
        QTest::newRow("InfoText1") << u"InfoText1"_s << u"Informationstext1:"_s
                                   << u"Name des Inhabers dieser Installation"_s
                                   << u"Ridezizi-Roverezuv 1.0"_s << -1;
        QTest::newRow("InfoText2") << u"InfoText2"_s << u"Informationstext2:"_s
                                   << u"Hier können Sie Ihre Adressdaten eingeben."_s << QString() << 40;
        QTest::newRow("InfoText3") << u"InfoText3"_s << u"Informationstext3:"_s << QString() << QString()
                                   << 35;
        QTest::newRow("AutomatischSpeichern")
            << u"AutomatischSpeichern"_s << u"Automatisches Speichern nach dem Konvertieren"_s << QString()
            << u"0"_s << -1;
        QTest::newRow("CB1InternenExcelReader")
            << u"CB1InternenExcelReader"_s << u"Internen Excel Reader benutzen"_s << QString() << u"1"_s
            << -1;
        // Unchecked here because the store is not loaded yet; after loading an empty store
        // firstStart() expects this box checked. The main group fields differ in the same way:
        // empty here, filled with "ZUV" texts there.
        QTest::newRow("CheckBoxUmlaute")
            << u"CheckBoxUmlaute"_s
            << u"ZUREZERE konformes äöüß  (ASCII-Zeichensatz Codepage 850) aus=ISO 8859-1 (Latin1/Window-1252)"_s
            << QString() << u"0"_s << -1;
        QTest::newRow("CB_NOWRAP") << u"CB_NOWRAP"_s << u"ZUREZERE konforme Längenbeschränkung ignorieren"_s
                                   << QString() << u"0"_s << -1;
        QTest::newRow("Edit_Hauptwarengruppelang")
            << u"Edit_Hauptwarengruppelang"_s << u"Hauptwarengruppenbezeichnung"_s << QString() << QString()
            << 39;
        QTest::newRow("Edit_Hauptwarengruppe") << u"Edit_Hauptwarengruppe"_s << u"Hauptwarengruppe"_s
                                               << u"maximal 3 Zeichen"_s << QString() << 3;
        QTest::newRow("EDIT_Waehrung") << u"EDIT_Waehrung"_s << u"Währung"_s << QString() << u"EUR"_s << -1;
        QTest::newRow("DefaultEinheit")
            << u"DefaultEinheit"_s << u"Mengeneinheit"_s << unitHint << u"ST"_s << -1;
        QTest::newRow("BitBtn1") << u"BitBtn1"_s << u"OK"_s << QString() << u"<no state>"_s << -1;
        QTest::newRow("BitbtnCancel")
            << u"BitbtnCancel"_s << u"Abbruch"_s << QString() << u"<no state>"_s << -1;
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(QString, state);
        QFETCH(int, limit);
        // Without loading, the widgets show what the form itself and the initial settings provide,
        // not the defaults that loading fills in.
        create(false);
        QWidget* widget = control(name);
        QCOMPARE(Caption(*m_dialog, widget), caption);
        QCOMPARE(widget->toolTip(), hint);
        QCOMPARE(State(widget), state);
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // Checks both directions: InfoText1 must be read-only, and no other line edit may be.
            QCOMPARE(edit->isReadOnly(), name == u"InfoText1"_s);
            if (limit > 0) {
                QCOMPARE(edit->maxLength(), limit);
            }
        }
    }

    // Each setting's control edits that setting and nothing else, and shows it again at the next
    // opening.
    void controlsEditTheirSettings_data()
    {
        QTest::addColumn<QString>("name");
        // The rows come from the settings table, so a new entry is tested without a change here.
        // The owner field is left out, and each remaining entry can be clicked or retyped below.
        for (const SettingEntry& entry : SettingsTable()) {
            if (entry.control != SettingControl::OwnerField) {
                QTest::newRow(qPrintable(entry.name.toString())) << entry.name.toString();
            }
        }
    }

    void controlsEditTheirSettings()
    {
        QFETCH(QString, name);
        const SettingEntry& entry = *FindSetting(name);
        create();
        m_dialog->show();
        // This has to be a copy: the dialog writes edits straight into the object behind values(),
        // and a reference would change along with them.
        const SettingsValues before = m_settings->values();

        QString typed;
        if (entry.isSwitch()) {
            QTest::mouseClick(control(name), Qt::LeftButton);
            typed = entry.valueText(before) == u"1"_s ? u"0"_s : u"1"_s;
        } else {
            // Cut to the entry's limit, so that the expected text is what the field can accept. A
            // limit of 3 or more leaves "Neu" whole, a limit of 2 would give "Ne".
            typed = u"Neu"_s.left(entry.limit == SettingEntry::NoLimit ? 3 : entry.limit);
            retype(name, typed);
        }
        QCOMPARE(State(control(name)), typed);
        // Goes through the whole table: the edited entry must hold the new text and every other
        // one its earlier text. A control wired to the wrong setting fails twice, once for each of
        // the two.
        for (const SettingEntry& other : SettingsTable()) {
            QCOMPARE(other.valueText(m_settings->values()),
                     other.key == entry.key ? typed : other.valueText(before));
        }

        QVERIFY(m_dialog->close());
        // A switch goes back to its first value, the opposite of what the click left. A text gets
        // 20 characters, more than the main group's limit of 3, so reopening must also show a
        // programmatic value longer than the typing limit.
        const QString set = entry.isSwitch() ? entry.valueText(before) : u"Gesetzt vom Programm"_s;
        entry.setValueText(m_settings->values(), set);
        m_dialog->show();
        QCOMPARE(State(control(name)), set);
    }

    void form()
    {
        create();
        m_dialog->show();
        QCOMPARE(m_dialog->windowTitle(), u"Einstellungen"_s);
        // The form's size, wider or taller only where the fields need it to show their texts.
        QVERIFY(m_dialog->width() >= 634 && m_dialog->height() >= 362);
        QStringList groups;
        for (const QGroupBox* group : m_dialog->findChildren<QGroupBox*>()) {
            groups.append(group->title());
        }
        // Sorting makes the check independent of the order in which the children are found. The
        // empty title comes first, and "&" sorts before "D".
        groups.sort();
        QCOMPARE(groups, (QStringList{QString(), u"&Infotexte"_s, u"Defaultwerte"_s}));
        // The default button is the one Enter presses from an edit field, which the "enter" row of
        // leaving() depends on.
        QVERIFY(control<QPushButton>(u"BitBtn1"_s)->isDefault());
        QVERIFY(!control<QPushButton>(u"BitbtnCancel"_s)->isDefault());

        for (const auto& [name, choices] :
             {std::pair{u"EDIT_Waehrung"_s, QStringList{u"EUR"_s}},
              std::pair{u"DefaultEinheit"_s, QStringList{u"ST"_s, u"LFM"_s, u"M"_s, u"KG"_s}}}) {
            auto* box = control<QComboBox>(name);
            QVERIFY(box->isEditable());
            QStringList items;
            for (int i = 0; i < box->count(); ++i) {
                items.append(box->itemText(i));
            }
            QCOMPARE(items, choices);
            // Any text is accepted and the list stays as it is.
            retype(name, u"Rolle"_s);
            // By default an editable combo box adds the typed text to its list on Return, which
            // the count check rules out. Return can also go on to the default button and close the
            // dialog, so it is shown again before the next box is tried.
            QTest::keyClick(box, Qt::Key_Return);
            QCOMPARE(box->currentText(), u"Rolle"_s);
            QCOMPARE(box->count(), choices.size());
            m_dialog->show();
        }
    }

    // The typing limits cut what is typed; a longer text from the store is kept whole and can be
    // shortened but not lengthened.
    void typingLimits_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("backspaces");
        QTest::addColumn<QString>("expected");
        const QString fifty(50, u'x');
        // Loaded "ABC", three backspaces empty the field, and of "DEFG" the first three letters
        // fit. In the next two rows "ABCDE" is already over the limit: "F" is refused, and after
        // one backspace "ABCD" is still too long, so "XY" is refused as well.
        QTest::newRow("main group cut at 3")
            << u"Edit_Hauptwarengruppe"_s << u"HWG"_s << u"ABC"_s << u"DEFG"_s << 3 << u"DEF"_s;
        QTest::newRow("five stored letters kept")
            << u"Edit_Hauptwarengruppe"_s << u"HWG"_s << u"ABCDE"_s << u"F"_s << 0 << u"ABCDE"_s;
        QTest::newRow("five stored letters shortened")
            << u"Edit_Hauptwarengruppe"_s << u"HWG"_s << u"ABCDE"_s << u"XY"_s << 1 << u"ABCD"_s;
        QTest::newRow("info text 2 cut at 40")
            << u"InfoText2"_s << u"Info2"_s << QString() << fifty << 0 << fifty.left(40);
        QTest::newRow("info text 3 cut at 35")
            << u"InfoText3"_s << u"Info3"_s << QString() << fifty << 0 << fifty.left(35);
        QTest::newRow("main group text cut at 39")
            << u"Edit_Hauptwarengruppelang"_s << u"HWGL"_s << u"Lang"_s << fifty << 4 << fifty.left(39);
        QTest::newRow("currency unlimited")
            << u"EDIT_Waehrung"_s << u"EUR"_s << u"EUR"_s << fifty << 3 << fifty;
        QTest::newRow("unit unlimited") << u"DefaultEinheit"_s << u"ME"_s << u"ST"_s << fifty << 2 << fifty;
    }

    void typingLimits()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, loaded);
        QFETCH(QString, typed);
        QFETCH(int, backspaces);
        QFETCH(QString, expected);
        writeStore({{key, loaded}});
        create();
        m_dialog->show();
        QWidget* widget = control(name);
        QCOMPARE(State(widget), loaded);
        widget->setFocus();
        // End puts the cursor behind the last letter and drops any selection, so each backspace
        // removes exactly one letter instead of the whole text.
        QTest::keyClick(widget, Qt::Key_End);
        for (int i = 0; i < backspaces; ++i) {
            QTest::keyClick(widget, Qt::Key_Backspace);
        }
        QTest::keyClicks(widget, typed);
        QCOMPARE(State(widget), expected);
    }

    void firstStart()
    {
        create();
        m_dialog->show();
        const QList<std::pair<QString, QString>> shown = {
            {u"InfoText1"_s, u"Ridezizi-Roverezuv 1.0"_s},
            {u"InfoText2"_s, QString()},
            {u"InfoText3"_s, QString()},
            {u"Edit_Hauptwarengruppe"_s, u"ZUV"_s},
            {u"Edit_Hauptwarengruppelang"_s, u"ZUV Hauptwarengruppe"_s},
            {u"EDIT_Waehrung"_s, u"EUR"_s},
            {u"DefaultEinheit"_s, u"ST"_s},
            {u"AutomatischSpeichern"_s, u"0"_s},
            {u"CB1InternenExcelReader"_s, u"1"_s},
            {u"CheckBoxUmlaute"_s, u"1"_s},
            {u"CB_NOWRAP"_s, u"0"_s}};
        for (const auto& [name, state] : shown) {
            QCOMPARE(State(control(name)), state);
        }

        // An emptied currency is stored as "EUR"; the owner name goes to the store but not into
        // the read-only field.
        retype(u"EDIT_Waehrung"_s, QString());
        // The empty text is kept as it is while editing; it is replaced only by the storing that
        // the click on OK starts.
        QCOMPARE(m_settings->values().EDIT_Waehrung, QString());
        QTest::mouseClick(control(u"BitBtn1"_s), Qt::LeftButton);
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        QCOMPARE(State(control(u"EDIT_Waehrung"_s)), u"EUR"_s);
        QCOMPARE(State(control(u"InfoText1"_s)), u"Ridezizi-Roverezuv 1.0"_s);
        const QSettings store(m_path, StoreFormat);
        // One key for each of the 11 fields listed above, so a first OK writes the full set,
        // unchanged defaults included.
        QCOMPARE(store.allKeys().size(), 11);
        QCOMPARE(store.value(u"EUR"_s).toString(), u"EUR"_s);
        QCOMPARE(store.value(u"Info1"_s).toString(), Owner);
    }

    // The ways of leaving the dialog after the same changes: what stays in effect, what is stored.
    void leaving_data()
    {
        // The rows differ in two effects: whether the file is written and whether the snapshot
        // returns. The close box does neither, which separates it from Esc.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("open");
        QTest::newRow("OK stores") << u"ok"_s << true << false << false;
        QTest::newRow("Enter in an edit field stores") << u"enter"_s << true << false << false;
        QTest::newRow("abort restores the snapshot") << u"abort"_s << false << true << false;
        QTest::newRow("close box keeps all, stores nothing") << u"close"_s << false << false << false;
        QTest::newRow("Esc leaves as abort does") << u"escape"_s << false << true << false;
    }

    void leaving()
    {
        QFETCH(QString, action);
        QFETCH(bool, stored);
        QFETCH(bool, restored);
        QFETCH(bool, open);
        writeStore({{u"Info2"_s, u"Zwei"_s},
                    {u"HWG"_s, u"ABC"_s},
                    {u"ME"_s, u"ST"_s},
                    {u"AutoSave"_s, u"0"_s},
                    {u"Umlaute"_s, u"1"_s},
                    {u"ignoreWRAP"_s, u"0"_s}});
        create();
        // Read after loading, so the later comparison covers only what editing and leaving do to
        // the file.
        const QByteArray before = storeContent();
        m_dialog->show();

        retype(u"InfoText2"_s, u"Neu"_s);
        // With its blanks the text is exactly three characters long, the limit of this field. It
        // must reach the settings and the store untrimmed.
        retype(u"Edit_Hauptwarengruppe"_s, u" X "_s);
        retype(u"DefaultEinheit"_s, u"KG"_s);
        QTest::mouseClick(control(u"AutomatischSpeichern"_s), Qt::LeftButton);
        QTest::mouseClick(control(u"CheckBoxUmlaute"_s), Qt::LeftButton);
        QTest::mouseClick(control(u"CB_NOWRAP"_s), Qt::LeftButton);
        QCOMPARE(m_settings->values().Edit_Hauptwarengruppe, u" X "_s);

        if (action == u"ok"_s) {
            QTest::mouseClick(control(u"BitBtn1"_s), Qt::LeftButton);
        } else if (action == u"enter"_s) {
            QTest::keyClick(control(u"InfoText2"_s), Qt::Key_Return);
        } else if (action == u"abort"_s) {
            QTest::mouseClick(control(u"BitbtnCancel"_s), Qt::LeftButton);
        } else if (action == u"close"_s) {
            QVERIFY(m_dialog->close());
        } else {
            QTest::keyClick(control(u"InfoText2"_s), Qt::Key_Escape);
        }
        QCOMPARE(m_dialog->isVisible(), open);

        // Restored by abort: texts, automatic saving, umlauts; kept: unit and length switch.
        const SettingsValues& values = m_settings->values();
        QCOMPARE(values.InfoText2, restored ? u"Zwei"_s : u"Neu"_s);
        QCOMPARE(values.Edit_Hauptwarengruppe, restored ? u"ABC"_s : u" X "_s);
        // The stored "0" became true by the click, so it is false again only after a restore.
        // CheckBoxUmlaute started at "1", hence the opposite expectation in the next check.
        QCOMPARE(values.AutomatischSpeichern, !restored);
        QCOMPARE(values.CheckBoxUmlaute, restored);
        QCOMPARE(values.DefaultEinheit, u"KG"_s);
        // Not part of what abort puts back, so the clicked value stays in every row, like the unit
        // above.
        QCOMPARE(values.CB_NOWRAP, true);
        QCOMPARE(values.InfoText1, restored ? Owner : u"Firma Test"_s);
        // The dialog is hidden by now, but its fields must already agree with the settings,
        // restored or not.
        for (const auto& [name, state] :
             {std::pair{u"InfoText2"_s, values.InfoText2},
              std::pair{u"Edit_Hauptwarengruppe"_s, values.Edit_Hauptwarengruppe}}) {
            QCOMPARE(State(control(name)), state);
        }

        if (stored) {
            const QSettings store(m_path, StoreFormat);
            QCOMPARE(store.value(u"Info2"_s).toString(), u"Neu"_s);
            QCOMPARE(store.value(u"HWG"_s).toString(), u" X "_s);
            QCOMPARE(store.value(u"ME"_s).toString(), u"KG"_s);
            QCOMPARE(store.value(u"AutoSave"_s).toString(), u"1"_s);
            QCOMPARE(store.value(u"Umlaute"_s).toString(), u"0"_s);
            QCOMPARE(store.value(u"ignoreWRAP"_s).toString(), u"1"_s);
        } else {
            QCOMPARE(storeContent(), before);
        }
    }

    // Defaults filled while the dialog was hidden (by a run) show at the next opening, and abort
    // puts back what was shown then.
    void reopeningShowsCurrentSettings()
    {
        create();
        m_dialog->show();
        retype(u"Edit_Hauptwarengruppe"_s, QString());
        QVERIFY(m_dialog->close());
        // Fills the main group emptied above with "ZUV" again, while the dialog is closed and
        // cannot notice.
        m_settings->SetDefaultValues();
        m_settings->values().InfoText3 = u"Gesetzt"_s;
        m_dialog->show();
        QCOMPARE(State(control(u"Edit_Hauptwarengruppe"_s)), u"ZUV"_s);
        QCOMPARE(State(control(u"InfoText3"_s)), u"Gesetzt"_s);
        retype(u"InfoText3"_s, u"Anders"_s);
        QTest::mouseClick(control(u"BitbtnCancel"_s), Qt::LeftButton);
        // The snapshot belongs to the second opening. One kept from the first opening would bring
        // back the text from before "Gesetzt".
        QCOMPARE(m_settings->values().InfoText3, u"Gesetzt"_s);
    }

    // Each field shows the text it holds by default whole, at the dialog's own size.
    void fieldsShowTheirTextsWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("owner name on first start") << u"InfoText1"_s << u"Ridezizi-Roverezuv 1.0"_s;
        QTest::newRow("main product group text")
            << u"Edit_Hauptwarengruppelang"_s << u"ZUV Hauptwarengruppe"_s;
        QTest::newRow("main product group, three wide letters") << u"Edit_Hauptwarengruppe"_s << u"WWW"_s;
        QTest::newRow("currency") << u"EDIT_Waehrung"_s << u"EUR"_s;
        QTest::newRow("longest unit of the list") << u"DefaultEinheit"_s << u"LFM"_s;
        // This address has exactly 40 characters, the typing limit of InfoText2, so setText() does
        // not cut it.
        QTest::newRow("address of typical length")
            << u"InfoText2"_s << u"Musterfirma GmbH, Hauptstraße 12, Berlin"_s;
    }

    void fieldsShowTheirTextsWhole()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        create(false);
        m_dialog->show();
        // The layout has its final field widths only once the window is on screen; measuring
        // earlier could give other positions.
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
        QWidget* field = control(name);
        auto* edit = qobject_cast<QLineEdit*>(field);
        if (auto* box = qobject_cast<QComboBox*>(field))
            edit = box->lineEdit();
        QVERIFY(edit);
        edit->setText(text);
        // Shown whole when moving the cursor from the start to the end does not scroll the text.
        edit->setCursorPosition(0);
        // The cursor position is relative to the widget. In a field with room for 150 pixels, a
        // text 200 pixels wide would scroll and the cursor would travel only about 150, which
        // differs from the text width compared below.
        const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        edit->setCursorPosition(static_cast<int>(text.size()));
        const int end = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        QCOMPARE(end - start, edit->fontMetrics().horizontalAdvance(text));
    }

    // Each opening puts the focus into the first field the user can change.
    void openingFocusesFirstEditableField()
    {
        create();
        // The second pass matters most: the first one leaves the focus in DefaultEinheit, so a
        // dialog that merely kept its last focus would fail here.
        for (int opening = 1; opening <= 2; ++opening) {
            m_dialog->show();
            QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
            // Focus arrives with the window's activation through the event loop, so the check is
            // repeated until it holds or times out.
            QTRY_COMPARE(QApplication::focusWidget(), control(u"InfoText2"_s));
            control(u"DefaultEinheit"_s)->setFocus();
            QTRY_VERIFY(control(u"DefaultEinheit"_s)->hasFocus());
            QTest::mouseClick(control(u"BitbtnCancel"_s), Qt::LeftButton);
            QVERIFY(!m_dialog->isVisible());
        }
    }

    // The mouse wheel changes a pick list only once it has the focus (a click or the keyboard).
    void wheelChangesOnlyChosenFields_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QString>("unit");
        QTest::newRow("without the focus the unit stays") << false << u"ST"_s;
        QTest::newRow("with the focus the wheel picks the next unit") << true << u"LFM"_s;
    }

    void wheelChangesOnlyChosenFields()
    {
        QFETCH(bool, focused);
        QFETCH(QString, unit);
        create();
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
        // StrongFocus accepts Tab and click but not the wheel. With WheelFocus, turning the wheel
        // over the box could give it the focus and so defeat the rule.
        for (const QComboBox* box : m_dialog->findChildren<QComboBox*>())
            QCOMPARE(box->focusPolicy(), Qt::StrongFocus);
        auto* box = control<QComboBox>(u"DefaultEinheit"_s);
        if (focused) {
            box->setFocus();
            QTRY_VERIFY(box->hasFocus());
        }
        const QPointF local(box->width() / 2.0, box->height() / 2.0);
        // A vertical angle of -120 is one usual wheel notch downwards, which moves one entry down
        // the list: from "ST" to "LFM". The event is sent straight to the box, so the real mouse
        // position plays no part.
        QWheelEvent wheel(local, box->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        QCOMPARE(box->currentText(), unit);
        // The setting must follow the box, so a wheel step counts as an edit just like typing.
        QCOMPARE(m_settings->values().DefaultEinheit, unit);
    }

    // The dialog can be resized and fits a 1366 x 768 screen.
    void dialogFitsSmallScreen()
    {
        create();
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
        QVERIFY(m_dialog->isSizeGripEnabled());
        // Equal minimum and maximum sizes would mean a fixed window, which the size grip alone
        // does not rule out.
        QVERIFY(m_dialog->minimumSize().width() < m_dialog->maximumSize().width());
        QVERIFY(m_dialog->minimumSize().height() < m_dialog->maximumSize().height());
        // The frame with title bar and borders counts for fitting the screen, leaving 728 pixels
        // of height; the resize below works with the size without the frame.
        const QSize size = m_dialog->frameGeometry().size();
        QVERIFY2(size.width() <= 1366 && size.height() <= 768 - 40, // a task bar of 40 pixels
                 qPrintable(u"%1 x %2"_s.arg(size.width()).arg(size.height())));
        const QSize client = m_dialog->size();
        m_dialog->resize(client + QSize(200, 100));
        QCOMPARE(m_dialog->size(), client + QSize(200, 100));
    }

    // A store that cannot be written: the user is told, the dialog closes, the values stay.
    void storingFails()
    {
        // A regular file takes the name that the path needs as a folder. Nothing can be created
        // below it, whatever rights the user running the test has.
        QFile blocker(m_dir.filePath(u"kein-ordner"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_path = m_dir.filePath(u"kein-ordner/Zurezere.conf"_s);
        create();
        m_dialog->show();
        retype(u"InfoText2"_s, u"Neu"_s);
        QTest::mouseClick(control(u"BitBtn1"_s), Qt::LeftButton);
        // One message for the whole attempt, not one for each setting that could not be written.
        // It names the first key, Info1.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].startsWith(u"Fehler beim Setzen der Daten für 'Info1'\nEinstellungsdatei "_s +
                                          QDir::toNativeSeparators(m_path)),
                 qPrintable(m_messages[0]));
        QVERIFY(!m_dialog->isVisible());
        QCOMPARE(m_settings->values().InfoText2, u"Neu"_s);
    }
};

// Supplies main() with a QApplication, which widgets require. The moc output is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestF_ZurezereSettings)
#include "TestF_ZurezereSettings.moc"
