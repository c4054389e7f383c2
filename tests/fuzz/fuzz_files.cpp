// libFuzzer target for every reader of files a user hands the program or that it finds on disk: an
// exported profile (the import's whole check), a macro list (kv20ctl's macro upload and the store's
// macro entries) and the per-user store file itself. A refusal is a normal outcome; what the
// readers accept must hold together, and any memory error is caught by the address sanitizer.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKV20_FUZZ=ON -DKV20_BUILD_TESTS=OFF -DKV20_BUILD_BENCH=OFF
//   ninja -C build-fuzz fuzz_files && build-fuzz/fuzz_files -max_total_time=60 tests/fuzz/corpus/files

#include "profiles/ProfileFile.h"
#include "protocol/Macro.h"
#include "device/Wire.h"
#include "protocol/MacroImage.h"
#include "storage/KeyValueStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace kv20;

namespace {

void require(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

const QString kProduct = QStringLiteral("Gaming Mouse KV20");

QJsonObject dpiConfig() {
    return QJsonObject{{QStringLiteral("min"), 200}, {QStringLiteral("max"), 12800}};
}

void checkProfileFile(const QByteArray &content) {
    const ProfileList list{Profile::builtIn()};
    const auto result = ProfileFile::parseImport(content, kProduct, list, ProfileCheck::forDpiConfig(dpiConfig()));
    if (result.outcome != ProfileFile::ImportOutcome::Imported)
        return;
    // What is imported can be loaded into the mouse as it stands, and comes back as it went.
    require(!ProfileCheck::loadProblem(result.profile).has_value(), "an imported profile fails the load check");
    require(!result.profile.active, "an imported profile is active");
    require(!result.profile.name.isEmpty(), "an imported profile has no name");
    const QString exported = ProfileFile::exportText(kProduct, result.profile);
    const auto again =
        ProfileFile::parseImport(exported.toUtf8(), kProduct, {}, ProfileCheck::forDpiConfig(dpiConfig()));
    require(again.outcome == ProfileFile::ImportOutcome::Imported, "an imported profile's export is refused");
}

void checkMacroList(const QByteArray &content) {
    const auto list = macroListFromJsonText(QString::fromUtf8(content));
    if (!list)
        return;
    // Encoding either refuses or gives an image of the mouse's macro memory at most.
    const auto image = MacroImage::encode(*list);
    if (image.ok())
        require(image.value().size() <= wire::kMacroMemorySize, "a macro image larger than the macro memory");
    const auto reread = macroListFromJsonText(macroListToJsonText(*list));
    require(reread && reread->size() == list->size(), "a macro list does not survive its own text");
}

void checkStoreFile(const QByteArray &content) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    {
        QFile file(path);
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the fuzzed store");
        file.write(content);
    }
    KeyValueStore store(path);
    store.setReadOnly(true);
    // Any text, damaged or not, reads as a store whose values are texts.
    (void)store.value(QStringLiteral("language"));
    (void)store.value(QStringLiteral("tv_mouse_profiles_") + kProduct);
    QFile::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    // Refusals are the normal outcome here; their warnings would drown the fuzzer's own lines.
    QLoggingCategory::setFilterRules(QStringLiteral("kv20.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    checkProfileFile(content);
    checkMacroList(content);
    checkStoreFile(content);
    return 0;
}
