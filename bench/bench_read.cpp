// bench_read WORKBOOK: reads a generated price list with our own cell source (the .ods reader for
// an .ods, else the workbook reader), as the reader does (heading row, then 27 columns per row down to the
// first row without article number), and prints rows per second and the peak memory.

#include "import/ods/OdsCellSource.h"
#include "import/xlsx/XlsxCellSource.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <QCoreApplication>
#include <sys/resource.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: bench_read WORKBOOK\n", stderr);
        return 2;
    }
    constexpr int Columns = 27;
    const auto start = std::chrono::steady_clock::now();
    long long rows = 0;
    long long characters = 0;
    try {
        const QString path = QString::fromLocal8Bit(argv[1]);
        std::unique_ptr<zz::CellSource> source;
        if (zz::OdsCellSource::HandlesPath(path))
            source = std::make_unique<zz::OdsCellSource>();
        else
            source = std::make_unique<zz::XlsxCellSource>();
        zz::CellSource& cells = *source;
        cells.open(path);
        std::vector<int> wanted;
        for (int c = 0; c < Columns; ++c) {
            characters += cells.readCell(c, 0).size();
            wanted.push_back(c);
        }
        cells.setWantedColumns(wanted);
        for (int row = 1;; ++row) {
            const QString number = cells.readCell(0, row);
            if (number.isEmpty())
                break;
            characters += number.size();
            for (int c = 1; c < Columns; ++c)
                characters += cells.readCell(c, row).size();
            ++rows;
        }
        cells.close();
    } catch (const zz::Error& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rows %lld  seconds %.3f  rows/s %.0f  peak RSS %.1f MiB  characters %lld\n", rows, seconds,
                seconds > 0 ? double(rows) / seconds : 0.0, double(usage.ru_maxrss) / 1024.0, characters);
    return 0;
}
