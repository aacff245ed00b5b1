/*
 * Helpers the commands share: reading a whole package file and telling the console why it failed,
 * printing every violation of a report as an error line, and showing a missing digest as a dash.
 */
#include "PackageText.h"

#include <new>

#include "Console.h"
#include "builder/NativeFiles.h"
#include "builder/PackageBuild.h"
#include "builder/Quoted.h"
#include "description/PackageDiffText.h"

namespace vlp::cli {

std::string DigestText(const std::optional<Sha256Digest>& digest) {
    return digest ? HexText(*digest) : "-";
}

std::optional<std::vector<std::uint8_t>> ReadPackageFile(const std::string& path,
                                                         Console& console) {
    // Each failure is told here and gives nullopt, so a caller only has to return its refused
    // status.
    try {
        return native::ReadWholeFile(path, kLargestPackage);
    } catch (const native::FileTooLargeError& error) {
        console.Error(Quoted(path) + " is " + std::to_string(error.Size()) +
                      " bytes, more than the " + std::to_string(kLargestPackage) +
                      " that the format's 32-bit offsets can hold: it is not a package");
    } catch (const native::FileError& error) {
        console.Error(error.what());
    } catch (const std::bad_alloc&) {
        console.Error(Quoted(path) + " is too large to be read into memory");
    }
    return std::nullopt;
}

void PrintViolations(const std::string& path, const PackageReport& report, Console& console) {
    // One error line per violation, in the report's order.
    for (const PackageViolation& violation : report.Violations) {
        console.Error(ViolationText(path, violation));
    }
}

}  // namespace vlp::cli
