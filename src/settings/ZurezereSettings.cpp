#include "settings/ZurezereSettings.h"

#include "support/Error.h"

#include <array>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

const QString DefaultOwnerName = u"Ridezizi-Roverezuv 1.0"_s;

// The eleven values of the store, in the order in which OK writes them.
const std::array<QString, 11> ValueNames = {u"Info1"_s,   u"Info2"_s,  u"Info3"_s,     u"HWG"_s,
                                            u"HWGL"_s,    u"EUR"_s,    u"ME"_s,        u"AutoSave"_s,
                                            u"Umlaute"_s, u"Intern"_s, u"ignoreWRAP"_s};

// Removes characters of code 32 or lower at both ends.
QString TrimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32) {
        ++begin;
    }
    while (end > begin && text.at(end - 1).unicode() <= 32) {
        --end;
    }
    return text.mid(begin, end - begin);
}

void FillWhenBlank(QString& field, const QString& fallback)
{
    if (TrimControls(field).isEmpty()) {
        field = fallback;
    }
}

QString SwitchText(bool on)
{
    return on ? u"1"_s : u"0"_s;
}

// The line under a failure of the store: which file, and why.
QString StoreFileLine(const QString& fileName, const QString& reason)
{
    return u"Einstellungsdatei %1: %2"_s.arg(QDir::toNativeSeparators(fileName), reason);
}

// A value of another type than text stops loading; a missing value is empty text.
QString ReadText(const QSettings& store, const QString& name)
{
    if (!store.contains(name)) {
        return {};
    }
    const QVariant value = store.value(name);
    if (value.typeId() != QMetaType::QString) {
        const char* type = value.typeName();
        const QString reason = u"der gespeicherte Wert ist kein Text, sondern vom Typ %1"_s.arg(
            type != nullptr ? QString::fromLatin1(type) : u"unbekannt"_s);
        throw Error(u"Ungültiger Datentyp für '%1'\n"_s.arg(name) + StoreFileLine(store.fileName(), reason));
    }
    return value.toString();
}

// Why the store file could not be written, in the system's words. QSettings keeps only "access
// error", so the file is written again the way QSettings writes it (a new file beside it that
// would replace it, a few kilobytes to meet a full disk), and nothing is committed.
QString WriteFailureReason(const QSettings& writer)
{
    const QString path = writer.fileName();
    const QFileInfo info(path);
    if (info.isFile() && !info.isWritable()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite)) {
            return file.errorString();
        }
    }
    QSaveFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        return probe.errorString();
    }
    if (probe.write(QByteArray(4096, '\n')) != 4096 || !probe.flush()) {
        return probe.errorString();
    }
    probe.cancelWriting();
    return writer.status() == QSettings::FormatError ? u"die Datei hat ein ungültiges Format"_s
                                                     : u"die Datei konnte nicht geschrieben werden"_s;
}

bool AnyValueStored(const QSettings& store)
{
    const QStringList keys = store.allKeys();
    for (const QString& name : ValueNames) {
        if (keys.contains(name)) {
            return true;
        }
    }
    return false;
}

QString DamagedStoreMessage(const QSettings& store)
{
    const QString file = QDir::toNativeSeparators(store.fileName());
    if (store.status() == QSettings::AccessError) {
        return u"Die Einstellungsdatei '%1' kann nicht gelesen werden und wurde ignoriert."_s.arg(file);
    }
    return u"Die Einstellungsdatei '%1' ist beschädigt; ihre unlesbaren Zeilen wurden ignoriert."_s.arg(file);
}

} // namespace

ZurezereSettings::ZurezereSettings(std::unique_ptr<QSettings> store, QString ownerName)
    : m_store(std::move(store)), m_ownerName(std::move(ownerName))
{
    if (!m_store) {
        m_store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, u"ZUV"_s,
                                              u"Zurezere"_s);
        // Only the user's own store counts: no organisation-wide or system-wide values.
        m_store->setFallbacksEnabled(false);
    }
}

ZurezereSettings::~ZurezereSettings() = default;

QStringList ZurezereSettings::FormCreate()
{
    m_values.CheckBoxUmlaute = true;

    // An unreadable store counts as missing; of a damaged one the readable values are used. The
    // user is told in both cases.
    QStringList messages;
    if (m_store->status() != QSettings::NoError) {
        messages.append(DamagedStoreMessage(*m_store));
    }
    if (m_store->status() != QSettings::AccessError && AnyValueStored(*m_store)) {
        try {
            m_values.InfoText1 = TrimControls(m_ownerName);
            m_values.InfoText2 = TrimControls(ReadText(*m_store, u"Info2"_s));
            m_values.InfoText3 = TrimControls(ReadText(*m_store, u"Info3"_s));
            m_values.Edit_Hauptwarengruppe = TrimControls(ReadText(*m_store, u"HWG"_s));
            m_values.Edit_Hauptwarengruppelang = TrimControls(ReadText(*m_store, u"HWGL"_s));
            m_values.EDIT_Waehrung = TrimControls(ReadText(*m_store, u"EUR"_s));
            m_values.AutomatischSpeichern = ReadText(*m_store, u"AutoSave"_s) != u"0"_s;
            m_values.CheckBoxUmlaute = ReadText(*m_store, u"Umlaute"_s) != u"0"_s;
            m_values.CB1InternenExcelReader = ReadText(*m_store, u"Intern"_s) != u"0"_s;
            m_values.CB_NOWRAP = ReadText(*m_store, u"ignoreWRAP"_s) == u"1"_s;
            m_values.DefaultEinheit = TrimControls(ReadText(*m_store, u"ME"_s));
        } catch (const Error& error) {
            // Loading stops here: what was read so far stays, the rest keeps its initial state.
            messages.append(error.message());
            return messages;
        }
    }
    SetDefaultValues();
    return messages;
}

void ZurezereSettings::SetDefaultValues()
{
    FillWhenBlank(m_values.Edit_Hauptwarengruppe, u"ZUV"_s);
    FillWhenBlank(m_values.Edit_Hauptwarengruppelang, u"ZUV Hauptwarengruppe"_s);
    FillWhenBlank(m_values.EDIT_Waehrung, u"EUR"_s);
    FillWhenBlank(m_values.DefaultEinheit, u"ST"_s);
}

void ZurezereSettings::FormActivate()
{
    m_snapshot = m_values;
    SetDefaultValues();
}

void ZurezereSettings::BitBtn1Click()
{
    SetDefaultValues();

    const std::array<QString, 11> texts = {m_ownerName,
                                           m_values.InfoText2,
                                           m_values.InfoText3,
                                           m_values.Edit_Hauptwarengruppe,
                                           m_values.Edit_Hauptwarengruppelang,
                                           m_values.EDIT_Waehrung,
                                           m_values.DefaultEinheit,
                                           SwitchText(m_values.AutomatischSpeichern),
                                           SwitchText(m_values.CheckBoxUmlaute),
                                           SwitchText(m_values.CB1InternenExcelReader),
                                           SwitchText(m_values.CB_NOWRAP)};
    // A fresh handle on the same store: a QSettings keeps the first error it has seen (a damaged
    // file at start-up), and its status must tell about this write only.
    QSettings writer(m_store->fileName(), m_store->format());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        writer.setValue(ValueNames[i], texts[i]);
    }
    writer.sync();
    if (writer.status() != QSettings::NoError) {
        // The store is written as a whole, so nothing has been stored from the first value on.
        throw Error(u"Fehler beim Setzen der Daten für '%1'\n"_s.arg(ValueNames[0]) +
                    StoreFileLine(writer.fileName(), WriteFailureReason(writer)));
    }
}

void ZurezereSettings::BitbtnCancelClick()
{
    m_values.InfoText1 = m_ownerName;
    m_values.InfoText2 = m_snapshot.InfoText2;
    m_values.InfoText3 = m_snapshot.InfoText3;
    m_values.Edit_Hauptwarengruppe = m_snapshot.Edit_Hauptwarengruppe;
    m_values.EDIT_Waehrung = m_snapshot.EDIT_Waehrung;
    m_values.Edit_Hauptwarengruppelang = m_snapshot.Edit_Hauptwarengruppelang;
    m_values.AutomatischSpeichern = m_snapshot.AutomatischSpeichern;
    m_values.CheckBoxUmlaute = m_snapshot.CheckBoxUmlaute;
    SetDefaultValues();
}

QString LoadOwnerName()
{
    const QSettings installation(QSettings::NativeFormat, QSettings::SystemScope, u"ZUV"_s, u"Zurezere"_s);
    const QVariant value = installation.value(u"OwnerName"_s);
    // A name with a comma comes back from an INI file as a list of its parts.
    const QString name =
        value.typeId() == QMetaType::QStringList ? value.toStringList().join(u", "_s) : value.toString();
    return TrimControls(name).isEmpty() ? DefaultOwnerName : name;
}

} // namespace zz
