/*
 * Prepares the run's shared values from its settings and starts the record views with their
 * header. The header step reads the settings itself, then shapes the info texts in place, so the
 * run values hold the padded texts afterwards. The same header goes into four views, and the
 * main-group record follows it in one of them.
 */
#include "zurezere/Records.h"

#include "support/Log.h"
#include "zurezere/TextShaping.h"

namespace zz {

using namespace Qt::StringLiterals;

void ReadSettingsValues(RunContext& run)
{
    run.settings = WithDefaults(std::move(run.settings));
    const SettingsValues& settings = run.settings;
    RunValues& values = run.values;
    values.Info1 = Trim(settings.InfoText1);
    values.Info2 = Trim(settings.InfoText2);
    values.Info3 = Trim(settings.InfoText3);
    values.Hauptwarengruppe = Trim(settings.Edit_Hauptwarengruppe);
    values.HauptwarengruppeLang = Trim(settings.Edit_Hauptwarengruppelang);
    values.Waehrung = Trim(settings.EDIT_Waehrung);
    values.Mengeneinheit = Trim(settings.DefaultEinheit);
}

void WriteVorlaufsatz(RunContext& run, const QDate& today)
{
    ReadSettingsValues(run);
    RunValues& values = run.values;

    // A first info text too long for its column runs on into the second one.
    if (values.Info1.size() > 40) {
        // 45 characters and 10 more make 55, padded to 80: as wide as the two fields of 40
        // together. The second text is then emptied, or the header would hold it twice.
        values.Info1 = FitToWidth(values.Info1 + values.Info2, 80);
        values.Info2.clear();
    } else {
        values.Info1 = FitToWidth(values.Info1, 40);
        values.Info2 = FitToWidth(values.Info2, 40);
    }
    values.Info3 = FitToWidth(values.Info3, 35);

    QString header;
    // Besides the currency, 2 + 6 + 80 + 35 + 2 = 125 characters are needed.
    header.reserve(130 + values.Waehrung.size());
    header += u"V "_s;
    header += today.toString(u"ddMMyy"_s);
    header += values.Info1;
    header += values.Info2;
    header += values.Info3;
    header += u"04"_s;
    header += values.Waehrung;

    WriteLog(u"Länge Vorlaufsatz:"_s + QString::number(header.size()), 1);

    run.views.Data.append(header);
    run.views.Rabatte.append(header);
    run.views.Preise.append(header);
    run.views.Waren.append(header);

    run.views.Waren.append(u"S;;"_s + values.Hauptwarengruppe + u';' + Trim(values.HauptwarengruppeLang) +
                           u";;;"_s);
}

} // namespace zz
