// SPDX-License-Identifier: MIT
#include "titles/title_animator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/system_calls.hpp"
#include "engine/art_strip.hpp"
#include "engine/frame_timing.hpp"
#include "engine/registry.hpp"
#include "engine/rotation.hpp"
#include "settings/settings.hpp"
#include "text/drawn_columns.hpp"
#include "text/unicode_text.hpp"
#include "titles/pango_markup.hpp"
#include "titles/title_composition.hpp"
#include "titles/title_format_command.hpp"

namespace quorvex {
namespace {

constexpr std::string_view kResetFormat = "%title";

// Presets count code points, but some draw faces with wide characters, combining marks and
// letters that fonts draw wider than a column: a strip wider in the title bar than the columns it
// was drawn for is cut to them, with no ellipsis, so that the title never overflows its tab.
std::string artInColumns(std::int64_t columns, std::int64_t frame) {
  std::string art = activityArt(columns, frame);
  if (drawnColumns(art) <= columns) return art;
  return truncateDrawnColumns(art, columns);
}

// Whole frames (at least 1) that fit in `span` at the configured rate.
std::int64_t framesWithin(std::chrono::nanoseconds span) {
  return std::max<std::int64_t>(1, span / frameDuration(settings.fps));
}

}  // namespace

void printTitleFormatError(const Error& error) {
  // A title update cut short by our own stop did not fail: an orderly stop prints nothing.
  if (error.is(ErrorKind::canceled)) return;
  // Sway's error text is outside text: no line break or escape sequence of it reaches the log.
  printErrorLine("Unable to update title format: " + textForMessage(error.message()));
}

TitleAnimator::TitleAnimator(Context ctx, Client* client)
    : ctx_(std::move(ctx)), client_(client), onSetError_(printTitleFormatError) {}

std::unique_ptr<TitleAnimator> makeTitleAnimator(Context ctx, Client* client) {
  return std::make_unique<TitleAnimator>(std::move(ctx), client);
}

Result<TreeNodeRef> TitleAnimator::RefreshTree(std::int64_t frame) {
  if (client_ == nullptr) return fail("title animator has no Sway IPC client");
  auto root = client_->GetTree(ctx_);
  if (!root) return root;

  std::vector<NodeWithParent> walked;
  walk(*root, nullptr, walked);

  hasFocused_ = false;
  std::vector<NodeWithParent> windowsInOrder;
  std::map<std::int64_t, NodeWithParent> windows;
  std::set<std::int64_t> livePIDs;
  // The walk visits an output before everything on it.
  std::string_view output;
  const auto now = now_();
  for (const auto& entry : walked) {
    if (entry.node->Type == "output") output = entry.node->Name;
    if (!isWindow(entry.node.get())) continue;
    // A window new to us whose title event has not come yet (a window mapped since the last
    // fetch) has it on its way too, as Sway sends one when it maps a window.
    const auto known = windows_.find(entry.node->ID);
    const bool renamed = known != windows_.end() && known->second.node->Name != entry.node->Name;
    const bool mapped = known == windows_.end() && tree_ && !titledWhileUnknown_.contains(entry.node->ID);
    if (renamed || mapped) renamesInFlight_[entry.node->ID] = {entry.node->Name, now};
    windowsInOrder.push_back(entry);
    windows[entry.node->ID] = entry;
    if (entry.node->PID > 0) livePIDs.insert(entry.node->PID);
    if (entry.node->Focused) {
      // A window left to another client is ours again once it gains focus.
      if (entry.node->ID != focusedID_) stopYielding(entry.node->ID);
      focusedID_ = entry.node->ID;
      focusedOutput_ = output;
      hasFocused_ = true;
    }
  }
  windows_ = std::move(windows);
  tree_ = *root;
  titledWhileUnknown_.clear();
  focusedReady_ = false;

  // A container we titled that is still in the tree but no longer a window (its title became
  // empty) gets the plain title back now; left alone it would keep the old title and frozen art
  // for good, even after the daemon stops.
  std::set<std::int64_t> present;
  for (const auto& entry : walked) present.insert(entry.node->ID);
  std::set<std::int64_t> leftManaged;
  for (const std::int64_t id : uncertainTitles_) {
    if (!windows_.contains(id) && present.contains(id)) leftManaged.insert(id);
  }
  for (const auto& entry : titleFormats_) {
    if (!windows_.contains(entry.first) && present.contains(entry.first)) leftManaged.insert(entry.first);
  }

  std::erase_if(titleFormats_, [&](const auto& entry) { return !windows_.contains(entry.first); });
  std::erase_if(doubtfulTitles_, [&](std::int64_t id) { return !windows_.contains(id); });
  std::erase_if(yieldedWindows_, [&](std::int64_t id) { return !windows_.contains(id); });
  std::erase_if(foreignWrites_, [&](const auto& entry) { return !windows_.contains(entry.first); });
  std::erase_if(owedEchoes_, [&](const auto& entry) { return !windows_.contains(entry.first); });
  std::erase_if(uncertainTitles_, [&](std::int64_t id) { return !windows_.contains(id); });
  std::erase_if(renamesInFlight_, [&](const auto& entry) { return !windows_.contains(entry.first); });
  std::erase_if(processLabels_, [&](const auto& entry) { return !livePIDs.contains(entry.first); });

  const std::vector<std::int64_t> resets(leftManaged.begin(), leftManaged.end());
  const std::vector<Status> reset = sendResets(ctx_, resets);
  for (std::size_t i = 0; i < resets.size(); ++i) {
    if (!reset[i] && !commandMatchedNoNode(reset[i].error())) {
      // Tried again on the next refresh while it exists, and at the stop.
      uncertainTitles_.insert(resets[i]);
      reportSetError(reset[i].error());
    }
  }

  batching_ = true;
  for (const auto& entry : windowsInOrder) ApplyNode(entry.node, entry.parent, frame);
  batching_ = false;
  sendBatch();
  return root;
}

ComposedTitle TitleAnimator::NodeFrameParts(const TreeNode& node, const TreeNode* parent) {
  return composeWindowTitle(node, parent, isFocused(node), childLabelFor(node), tabRule_);
}

void TitleAnimator::ApplyNode(const TreeNodeRef& node, const TreeNodeRef& parent, std::int64_t frame) {
  auto [prefix, artWidth, endsWithWindowTitle] = NodeFrameParts(*node, parent.get());
  if (!isFocused(*node)) {
    applyFormat(node->ID, {std::move(prefix), endsWithWindowTitle});
    return;
  }
  focusedPrefix_ = prefix;
  focusedArtWidth_ = artWidth;
  focusedFrameKey_ = animationFrameKey(frame);
  focusedComposedAt_ = now_();
  focusedIsTerminal_ = settings.detectChildProcess && node->PID > 0 && isTerminalWindow(*node);
  focusedReady_ = true;
  focusedArtHidden_ =
      artPaused_ ||
      (settings.pauseHiddenArt && (!titleBarVisible(*node, parent.get()) || outputsOff_.contains(focusedOutput_)));
  if (focusedArtHidden_) {
    // Sway keeps showing whatever it has (nobody sees it); a window we never titled gets its
    // title without art, so that it reads right the moment it shows again. Paused art is seen
    // to go.
    if (artPaused_ || !titleFormats_.contains(node->ID)) applyFormat(node->ID, {prefix});
    return;
  }
  applyFormat(node->ID, {artWidth > 0 ? prefix + " " + artInColumns(artWidth, frame) : prefix});
}

void TitleAnimator::applyFormat(std::int64_t id, const TitleFormat& format) {
  if (!shouldSetTitleFormat(id, format)) return;
  if (batching_) {
    batch_.emplace_back(id, format);
    return;
  }
  settle(id, format, SetTitleFormat(ctx_, id, format));
}

void TitleAnimator::settle(std::int64_t id, const TitleFormat& format, const Status& sent) {
  if (!sent) {
    if (commandMatchedNoNode(sent.error())) {
      // Closed since the tree was fetched: nothing to report and nothing to reset. Without its
      // entry the next tick fetches the tree again when it was the focused one.
      forgetWindow(id);
      return;
    }
    if (sent.error().is(ErrorKind::commandOutcomeUnknown)) uncertainTitles_.insert(id);
    reportSetError(sent.error());
  } else {
    uncertainTitles_.erase(id);
    rememberTitleFormat(id, format);
  }
}

namespace {

// Splits `count` commands into runs whose joined text stays within `maxBytes` (a single longer
// command goes alone), calling `send(first, end)` for each.
template <class Size, class Send>
void inBoundedRuns(std::size_t count, Size sizeOf, std::size_t maxBytes, Send send) {
  std::size_t first = 0;
  while (first < count) {
    std::size_t end = first;
    std::size_t bytes = 0;
    while (end < count && (end == first || bytes + 1 + sizeOf(end) <= maxBytes)) bytes += 1 + sizeOf(end++);
    send(first, end);
    first = end;
  }
}

}  // namespace

void TitleAnimator::sendBatch() {
  std::vector<std::pair<std::int64_t, TitleFormat>> batch = std::move(batch_);
  batch_.clear();
  if (batch.size() == 1) {
    settle(batch[0].first, batch[0].second, SetTitleFormat(ctx_, batch[0].first, batch[0].second));
    return;
  }
  std::vector<std::string> commands;
  commands.reserve(batch.size());
  for (const auto& [id, format] : batch) commands.push_back(joinableCommand(commandFor(id, format)));
  inBoundedRuns(
      commands.size(), [&](std::size_t i) { return commands[i].size(); }, kBatchBytes,
      [&](std::size_t first, std::size_t end) {
        auto sent = client_->RunCommands(ctx_, std::span(commands).subspan(first, end - first));
        for (std::size_t i = first; i < end; ++i) {
          settle(batch[i].first, batch[i].second, sent ? (*sent)[i - first] : Status(std::unexpected(sent.error())));
        }
      });
}

std::vector<Status> TitleAnimator::sendResets(const Context& ctx, const std::vector<std::int64_t>& ids) {
  std::vector<Status> outcomes;
  outcomes.reserve(ids.size());
  if (ids.empty()) return outcomes;
  if (client_ == nullptr) {
    outcomes.assign(ids.size(), fail("title animator has no Sway IPC client"));
    return outcomes;
  }
  // Many resets per request: one request per window cannot reset thousands of them in time. A
  // reset never makes Sway give up on the rest of its request: a container that closed meanwhile
  // only fails its own command ("No matching node."); Sway stops only at an invalid command. A
  // reset of two commands (titleResetCommands) is kept in one request.
  struct Reset {
    std::size_t first = 0;  // its first command in `commands`
    std::size_t count = 0;
    std::size_t bytes = 0;
  };
  std::vector<std::string> commands;
  std::vector<Reset> resets;
  resets.reserve(ids.size());
  for (const std::int64_t id : ids) {
    Reset& reset = resets.emplace_back(Reset{.first = commands.size()});
    for (std::string& command : titleResetCommands(id, resetMayExpandToNothing(id))) {
      reset.bytes += command.size() + (reset.count++ > 0 ? 1 : 0);
      commands.push_back(std::move(command));
    }
  }
  inBoundedRuns(
      resets.size(), [&](std::size_t i) { return resets[i].bytes; }, kResetBatchBytes,
      [&](std::size_t first, std::size_t end) {
        const std::size_t from = resets[first].first;
        const std::size_t to = resets[end - 1].first + resets[end - 1].count;
        auto sent = client_->RunCommands(ctx, std::span(commands).subspan(from, to - from));
        for (std::size_t i = first; i < end; ++i) {
          if (!sent) {
            outcomes.push_back(std::unexpected(sent.error()));
            continue;
          }
          // The reset's outcome is its first refusal, if any.
          Status outcome;
          for (std::size_t k = 0; k < resets[i].count && outcome; ++k) outcome = (*sent)[resets[i].first - from + k];
          outcomes.push_back(std::move(outcome));
        }
      });
  return outcomes;
}

void TitleAnimator::forgetWindow(std::int64_t id) {
  titleFormats_.erase(id);
  doubtfulTitles_.erase(id);
  owedEchoes_.erase(id);
  uncertainTitles_.erase(id);
  windows_.erase(id);
}

void TitleAnimator::ApplyFocusedFrame(std::int64_t frame) {
  if (focusedReady_ && focusedArtHidden_) return;
  const std::int64_t key = animationFrameKey(frame);
  if (focusedReady_ && key == focusedFrameKey_) {
    // Within one key the art cannot have changed: only a doubtful title is sent again.
    const auto last = titleFormats_.find(focusedID_);
    if (last != titleFormats_.end()) applyFormat(focusedID_, TitleFormat(last->second));
    return;
  }
  focusedFrameKey_ = key;
  applyFormat(focusedID_, {focusedArtWidth_ > 0 ? focusedPrefix_ + " " + focusedArt(frame) : focusedPrefix_});
}

std::string TitleAnimator::focusedArt(std::int64_t frame) {
  if (frame == aheadFrame_ && focusedArtWidth_ == aheadWidth_ && animationSoundUse(frame) != SoundUse::hearing) {
    return aheadArt_;
  }
  return artInColumns(focusedArtWidth_, frame);
}

void TitleAnimator::RedrawFocused(std::int64_t frame) {
  aheadFrame_ = -1;
  const auto focused = windows_.find(focusedID_);
  if (!hasFocused_ || focused == windows_.end()) return;
  const NodeWithParent entry = focused->second;
  ApplyNode(entry.node, entry.parent, frame);
}

std::vector<std::int64_t> TitleAnimator::ChangedWindows() const {
  std::set<std::int64_t> changed = uncertainTitles_;
  for (const auto& entry : titleFormats_) changed.insert(entry.first);
  return {changed.begin(), changed.end()};
}

void TitleAnimator::AdoptWindows(const std::vector<std::int64_t>& ids) {
  uncertainTitles_.insert(ids.begin(), ids.end());
}

void TitleAnimator::Tick(std::int64_t frame) {
  const auto focused = windows_.find(focusedID_);
  if (!hasFocused_ && tree_) {
    return;  // nothing to animate: the next event brings the tree
  } else if (!hasFocused_ || !focusedReady_ || focused == windows_.end()) {
    (void)RefreshTree(frame);
  } else if (focusedArtHidden_) {
    return;  // a stale expiry: the art waits for the title bar to show again
  } else if (focusedIsTerminal_ && now_() - focusedComposedAt_ >= kTerminalRecompose) {
    const NodeWithParent entry = focused->second;
    ApplyNode(entry.node, entry.parent, frame);
  } else {
    ApplyFocusedFrame(frame);
  }
}

bool TitleAnimator::WaitsForEvents() const noexcept {
  if (!tree_) return false;  // no tree yet: the timer retries the fetch
  if (!hasFocused_) return true;
  return focusedReady_ &&
         (focusedArtHidden_ || yieldedWindows_.contains(focusedID_) || (focusedArtWidth_ <= 0 && !focusedIsTerminal_));
}

std::int64_t TitleAnimator::framesUntilTitleChanges(std::int64_t frame, std::int64_t untilKey) {
  if (!focusedReady_ || focusedArtHidden_ || focusedArtWidth_ <= 0 || doubtfulTitles_.contains(focusedID_)) {
    return untilKey;
  }
  const auto shown = titleFormats_.find(focusedID_);
  if (shown == titleFormats_.end() || shown->second.endsWithWindowTitle) return untilKey;
  // A still strip then costs one wake-up a second, not one per frame key.
  std::int64_t bound = std::max<std::int64_t>(1, std::llround(settings.fps));
  if (untilKey >= bound || frame > std::numeric_limits<std::int64_t>::max() - 2 * bound) return untilKey;
  const std::string prefix = focusedPrefix_ + " ";
  for (std::int64_t ahead = untilKey;; ahead += framesUntilNextAnimationKey(frame + ahead)) {
    const std::int64_t at = frame + ahead;
    const SoundUse sound = animationSoundUse(at);
    if (sound == SoundUse::hearing) return ahead;
    // Silence may end at any moment; the sound must show soon after it comes back.
    if (sound == SoundUse::silent) bound = std::min(bound, framesWithin(kSilenceLookahead));
    if (ahead >= bound) return bound;
    std::string art = artInColumns(focusedArtWidth_, at);
    const std::string_view text = shown->second.text;
    if (!text.starts_with(prefix) || text.substr(prefix.size()) != art) {
      aheadFrame_ = at;
      aheadWidth_ = focusedArtWidth_;
      aheadArt_ = std::move(art);
      return ahead;
    }
  }
}

std::int64_t TitleAnimator::FramesUntilNextWake(std::int64_t frame) {
  const std::int64_t untilKey = framesUntilTitleChanges(frame, framesUntilNextAnimationKey(frame));
  if (!focusedIsTerminal_ || !focusedReady_) return untilKey;
  const auto elapsed = now_() - focusedComposedAt_;
  if (elapsed >= kTerminalRecompose) return 1;
  const auto remaining = std::chrono::duration<double>(kTerminalRecompose - elapsed);
  const auto period = std::chrono::duration<double>(frameDuration(settings.fps));
  const auto untilRecompose = static_cast<std::int64_t>(std::ceil(remaining / period));
  return std::max<std::int64_t>(std::min(untilKey, untilRecompose), 1);
}

Status TitleAnimator::ResetAll(const Context& ctx) {
  std::set<std::int64_t> changedSet = std::move(uncertainTitles_);
  for (const auto& entry : titleFormats_) changedSet.insert(entry.first);
  const std::vector<std::int64_t> changed(changedSet.begin(), changedSet.end());
  // Failures of one cause (a Sway that has gone fails every window the same way) are said once,
  // not once per window: a thousand lines would flood Sway's log or the journal.
  std::vector<std::pair<std::string, std::vector<std::int64_t>>> failuresByCause;
  const auto failed = [&](std::int64_t id, const Error& error) {
    auto cause =
        std::ranges::find_if(failuresByCause, [&](const auto& entry) { return entry.first == error.message(); });
    if (cause == failuresByCause.end()) cause = failuresByCause.insert(cause, {error.message(), {}});
    cause->second.push_back(id);
  };
  if (client_ == nullptr) {
    for (const std::int64_t id : changed) failed(id, Error("title animator has no Sway IPC client"));
  } else {
    const std::vector<Status> reset = sendResets(ctx, changed);
    for (std::size_t i = 0; i < changed.size(); ++i) {
      // A closed window needs no reset.
      if (!reset[i] && !commandMatchedNoNode(reset[i].error())) failed(changed[i], reset[i].error());
    }
  }
  titleFormats_.clear();
  doubtfulTitles_.clear();
  owedEchoes_.clear();
  uncertainTitles_.clear();
  if (failuresByCause.empty()) return {};
  std::string failures;
  for (const auto& [cause, ids] : failuresByCause) {
    constexpr std::size_t kNamedContainers = 5;
    std::string named;
    for (std::size_t i = 0; i < ids.size() && i < kNamedContainers; ++i) {
      named += (i > 0 ? ", " : "") + std::to_string(ids[i]);
    }
    if (ids.size() > kNamedContainers) named += fmt::format(" and {} more", ids.size() - kNamedContainers);
    if (!failures.empty()) failures += "; ";
    failures += fmt::format("could not reset {} title{} (container{} {}): {}", ids.size(), ids.size() == 1 ? "" : "s",
                            ids.size() == 1 ? "" : "s", named, cause);
  }
  return fail(std::move(failures));
}

bool TitleAnimator::resetMayExpandToNothing(std::int64_t id) const {
  if (!emptyFormatKeepsOldText_) return false;
  const auto known = windows_.find(id);
  return known == windows_.end() || known->second.node->Name.empty();
}

Status TitleAnimator::SetTitleFormat(std::int64_t id, const std::string& format) {
  return SetTitleFormat(ctx_, id, format);
}

Status TitleAnimator::SetTitleFormat(const Context& ctx, std::int64_t id, const std::string& format) {
  if (client_ == nullptr) return fail("title animator has no Sway IPC client");
  const bool markup = pangoMarkup_ && format != kResetFormat;
  return client_->RunCommand(ctx, titleFormatCommand(id, format, markup));
}

Status TitleAnimator::SetTitleFormat(const Context& ctx, std::int64_t id, const TitleFormat& format) {
  if (client_ == nullptr) return fail("title animator has no Sway IPC client");
  return client_->RunCommand(ctx, commandFor(id, format));
}

std::string TitleAnimator::commandFor(std::int64_t id, const TitleFormat& format) const {
  const TitleFormatPart parts[] = {std::string_view(format.text), kWindowTitle};
  const std::size_t count = format.endsWithWindowTitle ? 2 : 1;
  return titleFormatCommand(id, std::span(parts, count), pangoMarkup_);
}

bool TitleAnimator::shouldSetTitleFormat(std::int64_t id, const TitleFormat& format) const {
  if (yieldedWindows_.contains(id)) return false;
  const auto last = titleFormats_.find(id);
  return last == titleFormats_.end() || last->second != format || doubtfulTitles_.contains(id);
}

void TitleAnimator::rememberTitleFormat(std::int64_t id, const TitleFormat& format) {
  titleFormats_[id] = format;
  doubtfulTitles_.erase(id);
  ++owedEchoes_[id];
}

bool TitleAnimator::ApplyTitleEvent(const Event& event, std::int64_t frame) {
  if (event.Type != "window" || event.Change != "title" || !event.Container) return false;
  const auto known = windows_.find(event.Container->ID);
  if (known == windows_.end()) {
    titledWhileUnknown_.insert(event.Container->ID);
    return false;
  }
  if (alreadyShownByTree(event.Container->ID, event.Container->Name)) return true;
  // A window left to another client is ours again once its own title changes.
  if (known->second.node->Name != event.Container->Name) stopYielding(event.Container->ID);
  auto retitled = std::make_shared<TreeNode>(*known->second.node);
  retitled->Name = event.Container->Name;
  // A container whose title went empty is no window of ours any more: the tree refresh gives it
  // its plain title back.
  if (!isWindow(retitled.get())) return false;
  known->second.node = retitled;
  // Copied: a command that finds the window gone erases its entry while the node is applied.
  const TreeNodeRef parent = known->second.parent;
  // A background title is Sway's own %title: only an icon or label drawn from it can change ours.
  ApplyNode(retitled, parent, frame);
  return true;
}

namespace {

// Window events whose container, as Sway describes it when it sends them, holds everything a
// title is made of that the event may have changed. A move changes where the window's tab is,
// whose width is in its deco_rect; only whether it now takes the rest of its container's
// division (a last tab, a few pixels) waits for the tree.
bool changeDescribedByContainer(const std::string& change) {
  return change == "focus" || change == "fullscreen_mode" || change == "urgent" || change == "mark" || change == "move";
}

}  // namespace

bool TitleAnimator::ApplyContainerEvent(const Event& event, std::int64_t frame) {
  if (event.Type == "workspace") {
    // Sway moves the focus before it reports it. A workspace that has the focus itself holds no
    // window that could (an empty one): no title animates until a window gains the focus. A
    // window focused inside it sends its own focus event right after this one.
    if (event.Change != "focus" || !event.Current || !event.Current->Focused) return false;
    moveFocus(nullptr, nullptr, frame);
    return true;
  }
  if (event.Type == "window" && event.Change == "close" && event.Container) {
    const std::int64_t id = event.Container->ID;
    if (!windows_.contains(id)) return false;
    // A closed window takes no command any more (Sway would answer "No matching node."), and
    // leaves nothing to reset. What its siblings' tabs are now waits for the tree.
    if (isFocused(*event.Container)) {
      hasFocused_ = false;
      focusedReady_ = false;
    }
    forgetWindow(id);
    stopYielding(id);
    renamesInFlight_.erase(id);
    return true;
  }
  if (event.Type != "window" || !changeDescribedByContainer(event.Change) || !event.Container) return false;
  // A container described in part (or no window of ours) says too little: the tree tells.
  if (!isWindow(event.Container.get())) return false;
  const auto known = windows_.find(event.Container->ID);
  // A window we have not seen yet may still take the focus from its event: its tab's width is
  // in its deco_rect. Its place in the tree comes with the next fetch.
  if (known == windows_.end() && event.Change != "focus") return false;
  const TreeNodeRef parent = known != windows_.end() ? known->second.parent : nullptr;
  auto node = std::make_shared<TreeNode>(*event.Container);
  if (event.Change == "focus") {
    moveFocus(node, parent, frame);
    return true;
  }
  // The event's description is as new as Sway's; the parent stays the one the tree showed.
  windows_[node->ID] = {node, parent};
  ApplyNode(node, parent, frame);
  return true;
}

void TitleAnimator::moveFocus(const TreeNodeRef& node, const TreeNodeRef& parent, std::int64_t frame) {
  const bool hadFocus = hasFocused_;
  const std::int64_t oldID = focusedID_;
  if (node) {
    // A window left to another client is ours again once it gains focus.
    if (!hadFocus || oldID != node->ID) stopYielding(node->ID);
    focusedID_ = node->ID;
    hasFocused_ = true;
    windows_[node->ID] = {node, parent};
  } else {
    hasFocused_ = false;
  }
  focusedReady_ = false;
  // Both titles go to Sway in one request: the new art first, the old window's plain title.
  batching_ = true;
  if (node) ApplyNode(node, parent, frame);
  if (hadFocus && (!node || oldID != node->ID)) {
    if (const auto old = windows_.find(oldID); old != windows_.end()) {
      const NodeWithParent entry = old->second;
      ApplyNode(entry.node, entry.parent, frame);
    }
  }
  batching_ = false;
  sendBatch();
}

void TitleAnimator::DoubtEveryTitle() {
  for (const auto& entry : titleFormats_) doubtfulTitles_.insert(entry.first);
}

void TitleAnimator::reportSetError(const Error& error) {
  if (!onSetError_) return;
  const auto now = now_();
  if (hasLastError_ && error.message() == lastErrorText_ && now - lastErrorAt_ < kErrorQuietInterval) return;
  lastErrorText_ = error.message();
  lastErrorAt_ = now;
  hasLastError_ = true;
  onSetError_(error);
}

std::string TitleAnimator::WindowLabel(const TreeNode& node) { return windowLabel(node, childLabelFor(node)); }

std::string TitleAnimator::childLabelFor(const TreeNode& node) {
  if (!settings.detectChildProcess || node.PID <= 0 || !isTerminalWindow(node)) return {};
  return CachedChildProcessLabel(node.PID);
}

std::string TitleAnimator::CachedChildProcessLabel(std::int64_t pid) {
  const auto now = now_();
  const auto cached = processLabels_.find(pid);
  if (cached != processLabels_.end() && now - cached->second.checkedAt < kTerminalRecompose) {
    return cached->second.label;
  }
  std::string label = childProcessLabel(proc_, pid);
  processLabels_[pid] = CachedProcessLabel{label, now};
  return label;
}

Status TitleAnimator::RefreshOutputPower() {
  if (client_ == nullptr) return fail("title animator has no Sway IPC client");
  auto outputs = client_->GetOutputs(ctx_);
  if (!outputs) return std::unexpected(std::move(outputs).error());
  outputsOff_.clear();
  for (const OutputPower& output : *outputs) {
    if (!output.On) outputsOff_.insert(output.Name);
  }
  return {};
}

Status TitleAnimator::RefreshMarkupMode() {
  bool markup = pangoMarkup_;
  if (settings.titleMarkup == "on") {
    markup = true;
  } else if (settings.titleMarkup == "off") {
    markup = false;
  } else {
    if (client_ == nullptr) return fail("title animator has no Sway IPC client");
    auto config = client_->GetConfig(ctx_);
    if (!config) return std::unexpected(std::move(config).error());
    markup = swayConfigUsesPangoMarkup(*config, locateSwayMainConfig(*config));
  }
  if (markup != pangoMarkup_) {
    pangoMarkup_ = markup;
    // The formats Sway holds were written for the other mode: let the next refresh send them all.
    DoubtEveryTitle();
  }
  return {};
}

bool TitleAnimator::noteForeignWrite(std::int64_t id) {
  const auto now = now_();
  std::vector<Clock::time_point>& writes = foreignWrites_[id];
  std::erase_if(writes, [&](Clock::time_point at) { return now - at >= kYieldWindow; });
  writes.push_back(now);
  if (static_cast<int>(writes.size()) < kYieldAfterOverwrites) return false;
  yieldedWindows_.insert(id);
  // Its format is the other client's now: ours is neither sent again nor reset at the stop.
  titleFormats_.erase(id);
  doubtfulTitles_.erase(id);
  owedEchoes_.erase(id);
  uncertainTitles_.erase(id);
  foreignWrites_.erase(id);
  std::string label;
  if (const auto known = windows_.find(id); known != windows_.end()) {
    label = " (" + textForMessage(WindowLabel(*known->second.node)) + ")";
  }
  const std::string line = fmt::format(
      "Another program keeps setting the title format of window {}{}; leaving it alone until its title changes or it "
      "gains focus\n",
      id, label);
  if (onYield_) {
    onYield_(line);
  } else {
    printErrorLine(line);
  }
  return true;
}

bool TitleAnimator::alreadyShownByTree(std::int64_t id, const std::string& name) {
  const auto inFlight = renamesInFlight_.find(id);
  if (inFlight == renamesInFlight_.end()) return false;
  if (now_() - inFlight->second.seenAt >= kRenameInFlight) {
    renamesInFlight_.erase(inFlight);
    return false;
  }
  // Sway sends a window's title events in order: those before the one the tree showed are older.
  if (inFlight->second.name == name) renamesInFlight_.erase(inFlight);
  return true;
}

void TitleAnimator::stopYielding(std::int64_t id) {
  yieldedWindows_.erase(id);
  foreignWrites_.erase(id);
}

bool TitleAnimator::IsOwnEcho(const Event& event) {
  if (event.Type != "window" || event.Change != "title" || !event.Container) return false;
  const std::int64_t id = event.Container->ID;
  const auto known = windows_.find(id);
  if (known == windows_.end() || known->second.node->Name != event.Container->Name) return false;
  const auto owed = owedEchoes_.find(id);
  if (owed == owedEchoes_.end()) {
    if (alreadyShownByTree(id, event.Container->Name)) return true;
    // Sway redrew the title without a command of ours: another client set its format.
    if (titleFormats_.contains(id) && !noteForeignWrite(id)) doubtfulTitles_.insert(id);
    return false;
  }
  if (--owed->second == 0) owedEchoes_.erase(owed);
  return true;
}

}  // namespace quorvex
