#pragma once
// A platform for tests: records every message box and dialog the code asks
// for, and answers them from scripted queues.

#include <deque>
#include <string>
#include <vector>

#include "builder/Platform.h"

namespace vlp::test {

struct ShownMessage {
    std::string text;
    std::string caption;
    MessageIcon icon;
    MessageButtons buttons;
    std::string detail;  // the text below the main one, if any
};

struct ShownDialog {
    std::string title;
    std::string filter;
};

class RecordingPlatform : public Platform {
public:
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                              MessageIcon icon, MessageButtons buttons) override;
    MessageAnswer ShowDetailedMessage(const std::string& text, const std::string& detail,
                                      const std::string& caption, MessageIcon icon,
                                      MessageButtons buttons) override;
    std::string ProgramFolder() override { return programFolder; }
    std::string OpenFileDialog(const std::string& title, const std::string& filter) override;
    std::string SaveFileDialog(const std::string& title, const std::string& filter) override;

    std::string programFolder = "/nonexistent-program-folder";
    std::vector<ShownMessage> messages;
    std::vector<ShownDialog> openDialogs;
    std::vector<ShownDialog> saveDialogs;
    // Scripted answers; when a queue is empty: Yes/Ok, and empty paths.
    std::deque<MessageAnswer> answers;
    std::deque<std::string> openAnswers;
    std::deque<std::string> saveAnswers;
};

// Installs a RecordingPlatform for the lifetime of the object and resets the
// build state, so every test starts from a clean process state.
class ScopedRecordingPlatform {
public:
    ScopedRecordingPlatform();
    ~ScopedRecordingPlatform();
    RecordingPlatform& operator*() { return platform_; }
    RecordingPlatform* operator->() { return &platform_; }

private:
    RecordingPlatform platform_;
};

}  // namespace vlp::test
