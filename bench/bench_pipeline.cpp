// Splits the time of one whole batch conversion into its three stages and prints them on one
// line: reading the workbook (heading matching and every data row, with an empty callback),
// converting (the whole run less the reading), and saving the file set with its archive.
//
//   bench_pipeline WORKBOOK OUTDIR
//
// Settings come from a temporary store with the defaults, so the user's own are never touched.

#include "app/ConversionRun.h"
#include "app/FileSetSaver.h"
#include "app/MakeCellSource.h"
#include "BenchSupport.h"
#include "import/ImportReporter.h"
#include "import/SpreadsheetReader.h"
#include "settings/ZurezereSettings.h"
#include "support/LineSink.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

using namespace zz;
using zz::bench::CpuSeconds;
using zz::bench::PeakMiB;
using zz::bench::ThreadCpuSeconds;

namespace {

class NullSink : public LineSink {
public:
    void appendLine(const QString&) override {}
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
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
    SilentImportReporter reporter;

    try {
        NullSink errors;
        std::size_t rows = 0;
        auto start = std::chrono::steady_clock::now();
        double cpuStart = CpuSeconds();
        const double threadStart = ThreadCpuSeconds();
        ReadArtikelFromExcel(
            workbook, errors, false, [&rows](const TMaterial&) { ++rows; }, reporter,
            ReaderOptions{true, MakeCellSource});
        const double read = Seconds(start);
        const double readCpu = CpuSeconds() - cpuStart;
        const double readThread = ThreadCpuSeconds() - threadStart;

        ConversionRun run(reporter);
        start = std::chrono::steady_clock::now();
        cpuStart = CpuSeconds();
        run.StartConversion(workbook, settings.values());
        const double whole = Seconds(start);
        const double wholeCpu = CpuSeconds() - cpuStart;

        FileSetSaver saver(run.values(), run.views(), settings.values(), reporter);
        start = std::chrono::steady_clock::now();
        cpuStart = CpuSeconds();
        saver.SaveZurezereFiles(QDir::toNativeSeparators(outDir));
        const double save = Seconds(start);
        const double saveCpu = CpuSeconds() - cpuStart;

        std::printf("rows %zu, read %.2f s, convert %.2f s, save %.2f s, peak %ld MiB"
                    " (cpu: read %.2f s, %.2f s of it on this thread, convert %.2f s, save %.2f s)\n",
                    rows, read, whole > read ? whole - read : 0.0, save, PeakMiB(), readCpu, readThread,
                    wholeCpu > readCpu ? wholeCpu - readCpu : 0.0, saveCpu);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_pipeline: %s\n", e.what());
        return 3;
    }
    return 0;
}
