// sample-bars: prints the fixed-seed sample bars as the calculator's CSV.
// samples/daily.csv is its output: `sample-bars > samples/daily.csv`.
#include <cstdio>
#include <string>

#include "host/store/SampleBars.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main()
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const std::string csv = SampleBarsCsv(MakeSampleBars());
    std::fwrite(csv.data(), 1, csv.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
