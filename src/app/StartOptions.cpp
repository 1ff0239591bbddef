/*
 * Sorts a command line into one start mode by its first argument, all in the constructor; the
 * accessors only report what it stored. A refused --open stores a German message along with
 * Invalid and returns early.
 */
#include "app/StartOptions.h"

using namespace Qt::StringLiterals;

namespace zz {

namespace {

const QString OpenOption = u"--open"_s;

} // namespace

StartOptions::StartOptions(const QStringList& arguments, bool headless) : m_arguments(arguments)
{
    if (arguments.isEmpty()) {
        m_mode = Window;
        return;
    }
    const QString& first = arguments.first();
    if (first == u"--help"_s || first == u"-h"_s) {
        m_mode = Help;
    } else if (first == u"--version"_s) {
        m_mode = Version;
    } else if (first == OpenOption || first.startsWith(OpenOption + u'=')) {
        QStringList files = arguments.mid(1);
        // The +1 skips the equals sign: "--open=a.xlsx" gives mid(7), "a.xlsx". Put in front, it
        // counts with any further arguments toward the limit of one.
        if (first != OpenOption)
            files.prepend(first.mid(OpenOption.size() + 1));
        if (files.size() > 1) {
            m_mode = Invalid;
            m_error = u"Die Option --open öffnet höchstens eine Arbeitsmappe."_s;
            return;
        }
        // value(0) gives an empty string for a bare --open, which therefore passes the display
        // check and ends as Open.
        m_workbook = files.value(0);
        // Without a display the window cannot open anything; converting in its place would save
        // without asking, which a start with --open never does.
        if (headless && !m_workbook.isEmpty()) {
            m_mode = Invalid;
            m_error = u"Die Option --open braucht eine Anzeige (DISPLAY oder WAYLAND_DISPLAY). Ohne Anzeige "
                      u"wandelt \"zurezere InFile=<ExcelDatei>\" die Arbeitsmappe um."_s;
            return;
        }
        m_mode = Open;
    } else {
        // An argument like "--opened" also lands here, since --open must match exactly or be
        // followed by an equals sign.
        m_mode = Batch;
    }
}

QString StartOptions::VersionText()
{
    return u"zurezere (ZUREZERE 4.0 Konverter) "_s + QLatin1String(ZZ_VERSION);
}

} // namespace zz
