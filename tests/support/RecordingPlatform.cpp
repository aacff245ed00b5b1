/*
 * Records each message box and file dialog in vectors and answers it from the front of a scripted
 * queue, falling back to a default when the queue is empty. ShowMessage goes through
 * ShowDetailedMessage with an empty detail, so all messages land in one list.
 * ScopedRecordingPlatform resets the build state and installs its platform on construction, then
 * uninstalls it and resets again on destruction.
 */
#include "RecordingPlatform.h"

#include "builder/BuildState.h"

namespace vlp::test {

namespace {
// This takes the front value by copy before popping it, and returns the fallback without touching
// an empty queue.
template <typename T>
T TakeFront(std::deque<T>& queue, T fallback) {
    if (queue.empty()) return fallback;
    T value = queue.front();
    queue.pop_front();
    return value;
}
}  // namespace

MessageAnswer RecordingPlatform::ShowMessage(const std::string& text, const std::string& caption,
                                             MessageIcon icon, MessageButtons buttons) {
    return ShowDetailedMessage(text, {}, caption, icon, buttons);
}

MessageAnswer RecordingPlatform::ShowDetailedMessage(const std::string& text,
                                                     const std::string& detail,
                                                     const std::string& caption, MessageIcon icon,
                                                     MessageButtons buttons) {
    messages.push_back({text, caption, icon, buttons, detail});
    // With no scripted answer, a Yes/No question gets Yes and any other button set gets Ok.
    MessageAnswer fallback = buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    return TakeFront(answers, fallback);
}

std::string RecordingPlatform::OpenFileDialog(const std::string& title, const std::string& filter) {
    openDialogs.push_back({title, filter});
    return TakeFront(openAnswers, std::string());
}

std::string RecordingPlatform::SaveFileDialog(const std::string& title, const std::string& filter) {
    saveDialogs.push_back({title, filter});
    return TakeFront(saveAnswers, std::string());
}

ScopedRecordingPlatform::ScopedRecordingPlatform() {
    ResetBuildState();
    // The build state is reset before the platform is installed, so it starts clean.
    SetPlatform(&platform_);
}

ScopedRecordingPlatform::~ScopedRecordingPlatform() {
    // The platform is uninstalled before it is destroyed, so no later call reaches a dead object.
    SetPlatform(nullptr);
    ResetBuildState();
}

}  // namespace vlp::test
