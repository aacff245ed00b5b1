#pragma once
// What a description says that the load ignores, as warnings: they change
// nothing in the entries, and vlptool prints them (or refuses with --strict).

#include <map>
#include <string>
#include <vector>

#include "builder/BuildState.h"
#include "description/DescriptionXml.h"

namespace vlp {

// Collects one warning per ignored thing in the children of the root, each
// starting with its line ("line 3: ...").
class WarningCollector {
  public:
    explicit WarningCollector(std::vector<std::string>& warnings) : warnings_(warnings) {}

    // An attribute default of the document type, which is not applied.
    void IgnoredDefault(const XmlDeclaredDefault& declared);
    // A child element that is not a partition.
    void Skipped(const XmlNode& element);
    // A partition element with its name as written: other attributes, its
    // content, and a name given before.
    void Partition(const XmlNode& element, const std::string& name);

    // A programmed partition whose image will not fit: the build refuses it.
    void TooLarge(const XmlNode& element, const PartitionEntry& entry);
    // A description without any partition element.
    void NoPartition();
    // The partitions folder beside the program is used although the
    // description has one of its own.
    void OtherPartitionsFolder(const std::string& used, const std::string& besideDescription);

  private:
    std::vector<std::string>& warnings_;
    std::map<double, long> firstLine_;  // partition address -> line it is first named on
};

}  // namespace vlp
