// qv_cssfile: a compound file through CSSFile. "list FILE" prints every storage and stream with
// its size, "cat FILE PATH" writes a stream to standard output, "sample OUT" writes the sample
// file of the tests, "docsample OUT" the tests' molecule list as a compound document (the
// reference script hands both to other readers).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compound_doc_sample.h"
#include "compound_sample.h"
#include "qv/documents/cssfile.h"

using qv::documents::CSSFile;
using qv::documents::ListDoc;
using qv::documents::kSSRead;

namespace {

void list(CSSFile& f, const std::string& path) {
  std::vector<std::string> storages, streams;
  f.StorageList(path, storages);
  f.StreamList(path, streams);
  const std::string prefix = path == "/" ? "/" : path + "/";
  for (const std::string& s : streams) {
    int type = 0, index = 0;
    f.Find(prefix + s, &type, &index);
    std::printf("f %10lld %s\n", static_cast<long long>(f.GetSize(index)), (prefix + s).c_str());
  }
  for (const std::string& s : storages) {
    std::printf("d %10d %s\n", 0, (prefix + s).c_str());
    list(f, prefix + s);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "sample") == 0) {
    const int r = cssample::writeOurSample(argv[2]);
    if (r != 1) std::fprintf(stderr, "qv_cssfile: the sample could not be written (%d)\n", r);
    return r == 1 ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "docsample") == 0) {
    ListDoc doc;
    cdsample::fill(doc);
    const int r = PCQuorvelExport(argv[2], doc);
    if (r != 0) std::fprintf(stderr, "qv_cssfile: the document could not be written (%d)\n", r);
    return r == 0 ? 0 : 1;
  }
  if (argc < 3) {
    std::fprintf(stderr, "Usage: qv_cssfile list FILE | cat FILE PATH | sample OUT | docsample OUT\n");
    return 2;
  }
  CSSFile f;
  if (int r = f.Open(argv[2], "r"); r != 1) {
    std::fprintf(stderr, "qv_cssfile: %s does not open as a compound file (%d)\n", argv[2], r);
    return 1;
  }
  if (std::strcmp(argv[1], "list") == 0) {
    list(f, "/");
    return 0;
  }
  if (std::strcmp(argv[1], "cat") == 0 && argc == 4) {
    const int e = f.OpenStream(argv[3], kSSRead);
    if (e < 0) {
      std::fprintf(stderr, "qv_cssfile: %s %s (%d)\n", e == -9 ? "damaged stream" : "no stream", argv[3], e);
      return 1;
    }
    const int64_t size = f.GetSize(e);
    if (size < 0) {
      std::fprintf(stderr, "qv_cssfile: stream %s is damaged\n", argv[3]);
      return 1;
    }
    std::vector<unsigned char> b(static_cast<size_t>(size));
    uint32_t got = 0;
    if (!b.empty() &&
        (f.Read(e, 0, b.data(), static_cast<uint32_t>(b.size()), &got) != 1 || got != b.size())) {
      std::fprintf(stderr, "qv_cssfile: stream %s reads short (%u of %zu bytes)\n", argv[3], got, b.size());
      return 1;
    }
    std::fwrite(b.data(), 1, got, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  return 2;
}
