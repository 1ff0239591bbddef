#include "settings/ZurezereSettings.h"

#include "support/Error.h"
#include "support/ErrorCauses.h"
#include "support/Platform.h"
#include "support/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace zz {

namespace {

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
            return GermanCauses(file.errorString());
        }
    }
    QSaveFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        return GermanCauses(probe.errorString());
    }
    if (probe.write(QByteArray(4096, '\n')) != 4096 || !probe.flush()) {
        return GermanCauses(probe.errorString());
    }
    probe.cancelWriting();
    return writer.status() == QSettings::FormatError ? u"die Datei hat ein ungültiges Format"_s
                                                     : u"die Datei konnte nicht geschrieben werden"_s;
}

bool AnyValueStored(const QSettings& store)
{
    const QStringList keys = store.allKeys();
    for (const SettingEntry& entry : SettingsTable()) {
        if (keys.contains(entry.storedName)) {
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

// Why `path` is no store file that can be read without waiting (a pipe would hold the reading
// until a writer comes); empty for a regular file and for none at all.
QString NotAStoreFileReason(const QString& path)
{
    switch (platform::KindOfPath(path)) {
    case platform::PathKind::Missing:
    case platform::PathKind::File:
        return {};
    case platform::PathKind::Folder:
        return u"sie ist ein Ordner, keine Datei"_s;
    case platform::PathKind::Pipe:
        return u"sie ist eine Pipe (FIFO), keine Datei"_s;
    case platform::PathKind::Device:
        return u"sie ist ein Gerät, keine Datei"_s;
    case platform::PathKind::Other:
        break;
    }
    return u"sie ist keine gewöhnliche Datei"_s;
}

// The folder QSettings keeps the files of `scope` in (with its separator), as set by
// QSettings::setPath. Asked of a store of a name no program uses, so that reading it (which
// QSettings does at once) meets no file of ours.
QString StoreFolder(QSettings::Scope scope)
{
    const QString probe = u"zurezere-store-folder"_s;
    const QString file = QSettings(QSettings::NativeFormat, scope, probe, probe).fileName();
    const qsizetype at = file.lastIndexOf(probe + u'/');
    return at < 0 ? QFileInfo(file).path() + u"/../"_s : file.left(at);
}

} // namespace

ZurezereSettings::ZurezereSettings(std::unique_ptr<QSettings> store, QString ownerName)
    : m_store(std::move(store)), m_ownerName(std::move(ownerName))
{
#ifdef Q_OS_WIN
    // In place of the registry, an INI file of the same text values may be named (the tests run
    // in parallel, and each keeps its own store); as on Linux, only where nothing stands there
    // that cannot be read as a file.
    const QString storeFile = qEnvironmentVariable("ZUREZERE_SETTINGS");
    if (!m_store && !storeFile.isEmpty()) {
        m_unreadableReason = NotAStoreFileReason(storeFile);
        if (m_unreadableReason.isEmpty())
            m_store = std::make_unique<QSettings>(storeFile, QSettings::IniFormat);
        else
            m_unreadablePath = storeFile;
    }
#endif
    if (!m_store && m_unreadablePath.isEmpty()) {
#ifdef Q_OS_WIN
        // On Windows the registry key HKEY_CURRENT_USER\Software\ZUV\Zurezere, whose values are
        // all text (REG_SZ): each value is written as a QString, switches as "1" and "0".
        m_store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, u"ZUV"_s,
                                              u"Zurezere"_s);
        // Only the user's own store counts: no organisation-wide or system-wide values.
        m_store->setFallbacksEnabled(false);
#else
        // Only the user's own store counts: no organisation-wide or system-wide values. It is
        // opened by its file name, so that no other file is read, and only when nothing stands
        // there that would hold the reading.
        const QString path = StoreFolder(QSettings::UserScope) + u"ZUV/Zurezere.conf"_s;
        m_unreadableReason = NotAStoreFileReason(path);
        if (m_unreadableReason.isEmpty())
            m_store = std::make_unique<QSettings>(path, QSettings::NativeFormat);
        else
            m_unreadablePath = path;
#endif
    }
}

QString ZurezereSettings::StoreFileName() const
{
    return m_store ? m_store->fileName() : m_unreadablePath;
}

ZurezereSettings::~ZurezereSettings() = default;

QStringList ZurezereSettings::FormCreate()
{
    m_values.CheckBoxUmlaute = true;

    // An unreadable store counts as missing; of a damaged one the readable values are used. The
    // user is told in both cases.
    QStringList messages;
    if (!m_store) {
        messages.append(
            u"Die Einstellungsdatei '%1' kann nicht gelesen werden und wurde ignoriert: %2."_s.arg(
                QDir::toNativeSeparators(m_unreadablePath), m_unreadableReason));
        SetDefaultValues();
        return messages;
    }
    if (m_store->status() != QSettings::NoError) {
        messages.append(DamagedStoreMessage(*m_store));
    }
    if (m_store->status() != QSettings::AccessError && AnyValueStored(*m_store)) {
        try {
            for (const SettingEntry& entry : SettingsTable()) {
                LoadValue(entry);
            }
        } catch (const Error& error) {
            // Loading stops here: what was read so far stays, the rest keeps its initial state.
            messages.append(error.message());
            return messages;
        }
    }
    SetDefaultValues();
    return messages;
}

void ZurezereSettings::LoadValue(const SettingEntry& entry)
{
    switch (entry.loading) {
    case SettingLoading::OwnerName:
        m_values.*entry.text = Trim(m_ownerName);
        break;
    case SettingLoading::Trimmed:
        m_values.*entry.text = Trim(ReadText(*m_store, entry.storedName.toString()));
        break;
    case SettingLoading::OnUnlessZero:
        m_values.*entry.flag = ReadText(*m_store, entry.storedName.toString()) != u"0"_s;
        break;
    case SettingLoading::OnlyWhenOne:
        m_values.*entry.flag = ReadText(*m_store, entry.storedName.toString()) == u"1"_s;
        break;
    }
}

void ZurezereSettings::SetDefaultValues()
{
    m_values = WithDefaults(std::move(m_values));
}

void ZurezereSettings::FormActivate()
{
    m_snapshot = m_values;
    SetDefaultValues();
}

void ZurezereSettings::BitBtn1Click()
{
    SetDefaultValues();

    // Nothing is written where no store file could be read (a pipe, a folder): the user is told.
    // A folder in the place of a given store is left to the write, which names the reason.
    const QString reason = m_store && platform::KindOfPath(m_store->fileName()) != platform::PathKind::Folder
                               ? NotAStoreFileReason(m_store->fileName())
                               : m_unreadableReason;
    if (!reason.isEmpty()) {
        throw Error(u"Fehler beim Setzen der Daten für '%1'\n"_s.arg(SettingsTable().front().storedName) +
                    StoreFileLine(StoreFileName(), reason));
    }
    // A fresh handle on the same store: a QSettings keeps the first error it has seen (a damaged
    // file at start-up), and its status must tell about this write only.
    QSettings writer(m_store->fileName(), m_store->format());
    for (const SettingEntry& entry : SettingsTable()) {
        // The owner name is stored as given, not as the read-only field shows it.
        const QString text =
            entry.loading == SettingLoading::OwnerName ? m_ownerName : entry.valueText(m_values);
        writer.setValue(entry.storedName.toString(), text);
    }
    writer.sync();
    if (writer.status() != QSettings::NoError) {
        // The store is written as a whole, so nothing has been stored from the first value on.
        throw Error(u"Fehler beim Setzen der Daten für '%1'\n"_s.arg(SettingsTable().front().storedName) +
                    StoreFileLine(writer.fileName(), WriteFailureReason(writer)));
    }
}

void ZurezereSettings::BitbtnCancelClick()
{
    m_values.InfoText1 = m_ownerName;
    for (const SettingEntry& entry : SettingsTable()) {
        if (entry.restoredByAbort) {
            entry.copy(m_snapshot, m_values);
        }
    }
    SetDefaultValues();
}

QString LoadOwnerName()
{
    // The system-wide files are read only when nothing stands there that would hold the reading.
    const QString folder = StoreFolder(QSettings::SystemScope);
    for (const QString& name : {u"ZUV/Zurezere.conf"_s, u"ZUV.conf"_s}) {
        if (!NotAStoreFileReason(folder + name).isEmpty())
            return SettingOf(Setting::InfoText1).initial.toString();
    }
    const QSettings installation(QSettings::NativeFormat, QSettings::SystemScope, u"ZUV"_s, u"Zurezere"_s);
    const QVariant value = installation.value(u"OwnerName"_s);
    // A name with a comma comes back from an INI file as a list of its parts.
    const QString name =
        value.typeId() == QMetaType::QStringList ? value.toStringList().join(u", "_s) : value.toString();
    // Without one, the owner is the owner field's initial text.
    return TrimmedView(name).isEmpty() ? SettingOf(Setting::InfoText1).initial.toString() : name;
}

} // namespace zz
