// Converts generated articles in memory, without a workbook, and prints articles per second and
// the peak resident memory. Each size runs in a process of its own so that its peak is its own.
//
//   bench_convert            100,000 and 1,000,000 articles
//   bench_convert N [N ...]  the given sizes
//
// 5,000 product groups under 10 main groups and 500 discount groups, a long text for every
// fourth article, a designation of more than 40 characters for every third, graduated prices
// for every fifth. The time per article must not grow with the run: the prefix tests of the
// groups are constant time.

#include "settings/ZurezereSettings.h"
#include "support/Locale.h"
#include "support/RunReporter.h"
#include "zurezere/ArticleConverter.h"
#include "zurezere/Records.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace zz;
using namespace Qt::StringLiterals;

namespace {

constexpr int kProductGroups = 5000;
constexpr int kMainGroups = 10;
constexpr int kDiscountGroups = 500;

// Article i of the generated price list.
void FillArticle(TMaterial& m, int i)
{
    ClearMaterial(m);
    m.ArtikelNr = u"A%1"_s.arg(i);
    m.Bezeichnung1 = i % 3 == 0 ? u"Kupferrohr hart in Stangen zu 5 m, DIN EN 1057, Nr. %1"_s.arg(i)
                                : u"Pressfitting Bogen 90 Grad %1"_s.arg(i % 97);
    m.Listenpreis = 10.0L + (i % 1000) / 100.0L;
    m.Kundenpreis = i % 2 == 0 ? m.Listenpreis * 0.8L : 0;
    m.ME = u"ST"_s;
    const int group = i % kProductGroups;
    m.HWG = QString::number(group % kMainGroups);
    m.HWGBezeichnung = u"Hauptgruppe %1"_s.arg(group % kMainGroups);
    m.WG = QString::number(group);
    m.WGBezeichnung = u"Warengruppe %1"_s.arg(group);
    m.VPE = 1 + i % 50;
    if (i % 4 == 0) {
        m.Langtext = u"Kupferrohr hart in Stangen zu 5 m, DIN EN 1057, fuer Trinkwasser- und "
                     u"Heizungsinstallationen geeignet, Artikel %1"_s.arg(i);
    }
    m.EAN = u"400638133%1"_s.arg(i % 10000, 4, 10, QChar(u'0'));
    const int discount = i % kDiscountGroups;
    m.Rabattgruppe = QString::number(discount);
    m.Rabatt = u"%1,5"_s.arg(discount % 40);
    m.RabattgruppenBez = u"Rabattgruppe %1"_s.arg(discount);
    if (i % 5 == 0) {
        m.Staffel[0] = {10, m.Listenpreis * 0.95L};
        m.Staffel[1] = {100, m.Listenpreis * 0.9L};
    }
}

long PeakRssKiB()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#else
    return 0;
#endif
}

int Convert(int count)
{
    QTemporaryDir dir;
    ZurezereSettings settings(
        std::make_unique<QSettings>(dir.filePath(u"Zurezere.conf"_s), QSettings::IniFormat), u"Bench"_s);
    settings.FormCreate();
    SetDecimalSeparatorForTesting(QChar(u','));
    RunValues values;
    Views views;
    SilentReporter reporter;
    RunContext run{values, views, settings.values(), reporter};
    WriteVorlaufsatz(run);

    // Processor time, not wall time: the figures hold on a busy machine. Making the articles is
    // timed on its own and taken off.
    TMaterial article;
    const std::clock_t start = std::clock();
    for (int i = 0; i < count; ++i) {
        FillArticle(article, i);
        ConvertArticle(run, article);
    }
    const std::clock_t converted = std::clock();
    for (int i = 0; i < count; ++i)
        FillArticle(article, i);
    const std::clock_t filled = std::clock();
    const double seconds =
        std::max(1e-9, static_cast<double>((converted - start) - (filled - converted)) / CLOCKS_PER_SEC);
    const qsizetype lines =
        views.Data.count() + views.Waren.count() + views.Preise.count() + views.Rabatte.count();
    std::printf("%9d articles: %7.3f s CPU converting, %10.0f articles/s, %9lld lines, %2lld product-group "
                "lines per 1000, peak RSS %ld MiB\n",
                count, seconds, count / seconds, static_cast<long long>(lines),
                static_cast<long long>(views.Waren.count() * 1000 / std::max(count, 1)), PeakRssKiB() / 1024);
    std::fflush(stdout);
    return views.Rabatte.count() == kDiscountGroups + 1 || count < kDiscountGroups ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {100'000, 1'000'000};

    int status = 0;
    for (const int size : sizes) {
#ifdef Q_OS_UNIX
        const pid_t child = fork();
        if (child == 0)
            _exit(Convert(size));
        int childStatus = 0;
        waitpid(child, &childStatus, 0);
        if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0)
            status = 1;
#else
        status |= Convert(size);
#endif
    }
    return status;
}
