// Splits the time of one whole batch conversion into its three stages and prints them on one
// line: reading the workbook (heading matching and every data row, with an empty callback),
// converting (the whole run less the reading), and saving the file set with its archive.
//
//   bench_pipeline WORKBOOK OUTDIR
//
// Settings come from a temporary store with the defaults, so the user's own are never touched.

#include "app/ConversionRun.h"
#include "app/FileSetSaver.h"
#include "import/SpreadsheetReader.h"
#include "settings/ZurezereSettings.h"
#include "support/LineSink.h"
#include "support/RunReporter.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace zz;

namespace {

class NullSink : public LineSink {
public:
    void appendLine(const QString&) override {}
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakMiB()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
#else
    return 0;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: bench_pipeline WORKBOOK OUTDIR\n");
        return 2;
    }
    const QString workbook = args.at(1);
    const QString outDir = args.at(2);

    QTemporaryDir store;
    ZurezereSettings settings(
        std::make_unique<QSettings>(store.filePath(QStringLiteral("Zurezere.conf")), QSettings::IniFormat),
        QStringLiteral("Bench"));
    settings.FormCreate();
    settings.SetDefaultValues();
    SilentReporter reporter;

    try {
        SetUseInternalReader(true);
        NullSink errors;
        std::size_t rows = 0;
        auto start = std::chrono::steady_clock::now();
        ReadArtikelFromExcel(
            workbook, errors, false, [&rows](const TMaterial&) { ++rows; }, reporter);
        const double read = Seconds(start);

        ConversionRun run(settings, reporter);
        start = std::chrono::steady_clock::now();
        run.StartConversion(workbook);
        const double whole = Seconds(start);

        FileSetSaver saver(run.values(), run.views(), settings, reporter);
        start = std::chrono::steady_clock::now();
        saver.SaveZurezereFiles(QDir::toNativeSeparators(outDir));
        const double save = Seconds(start);

        std::printf("rows %zu, read %.2f s, convert %.2f s, save %.2f s, peak %ld MiB\n", rows, read,
                    whole > read ? whole - read : 0.0, save, PeakMiB());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_pipeline: %s\n", e.what());
        return 3;
    }
    return 0;
}
