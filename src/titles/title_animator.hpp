// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "ipc/client.hpp"
#include "ipc/context.hpp"
#include "ipc/tree.hpp"
#include "titles/process_label.hpp"
#include "titles/title_composition.hpp"
#include "titles/window.hpp"

namespace quorvex {

// A title format as sent: text shown as it is, optionally followed by Sway's own %title.
struct TitleFormat {
  std::string text;
  bool endsWithWindowTitle = false;
  bool operator==(const TitleFormat&) const = default;
};

struct CachedProcessLabel {
  std::string label;
  std::chrono::steady_clock::time_point checkedAt;
};

// The default report of a failed title update: "Unable to update title format: <cause>" on
// standard error, nothing for an update our own stop cut short.
void printTitleFormatError(const Error& error);

// Composes every window's title (indicator, icon, label, badges, own title), animates the
// focused one with art sized to its tab, and sends the formats to Sway. Owned and driven by the
// main loop's thread; nothing in it is locked.
class TitleAnimator {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::seconds kErrorQuietInterval{5};
  static constexpr std::chrono::milliseconds kTerminalRecompose{750};
  // How far a sound preset drawing its plain sibling in silence is worked out ahead: the loop
  // reads the recorder at its wake-ups, and sound must show within 250 ms of reaching it.
  static constexpr std::chrono::milliseconds kSilenceLookahead{150};
  // Commands sent together in one RUN_COMMAND are bounded by this many bytes of payload.
  static constexpr std::size_t kBatchBytes = 64 * 1024;
  // Resets go in fewer, larger requests: Sway runs a request only once all of it sits in its
  // socket's queue (about 200 KiB with Linux's default buffer), and then runs all of it even when
  // we stop waiting, so that 2,500 resets in one request all take effect though a busy Sway
  // answers after our 2 s. Apart, the second would never be sent.
  static constexpr std::size_t kResetBatchBytes = 128 * 1024;

  // The client is borrowed and must outlive the animator.
  TitleAnimator(Context ctx, Client* client);

  // Fetches the tree and applies every window. Failures leave the animator as it was.
  Result<TreeNodeRef> RefreshTree(std::int64_t frame);
  void ApplyNode(const TreeNodeRef& node, const TreeNodeRef& parent, std::int64_t frame);
  // The title without art, and the columns left for art (0: none).
  ComposedTitle NodeFrameParts(const TreeNode& node, const TreeNode* parent);
  void ApplyFocusedFrame(std::int64_t frame);
  void Tick(std::int64_t frame);
  // Frames (at least 1) until the focused title will look different: the coming frames are
  // worked out ahead, up to one second of them, so that a frame that would send the title Sway
  // already shows costs no wake-up. Art that hears the sound is not worked out ahead; a sound
  // preset in silence only 150 ms ahead.
  std::int64_t FramesUntilNextWake(std::int64_t frame);
  // True while no frame can change anything on screen until Sway reports a change: no window has
  // the focus, the focused window's title bar is not drawn (fullscreen, or no title bar for its
  // border) so its art waits, or its tab leaves no room for art and no program label needs
  // refreshing. The main loop then lets its frame timer sleep.
  bool WaitsForEvents() const noexcept;
  // Puts every title this run changed back to "%title"; all failures joined by line feeds.
  Status ResetAll(const Context& ctx);

  Status SetTitleFormat(std::int64_t id, const std::string& format);
  Status SetTitleFormat(const Context& ctx, std::int64_t id, const std::string& format);
  Status SetTitleFormat(const Context& ctx, std::int64_t id, const TitleFormat& format);

  std::string WindowLabel(const TreeNode& node);
  std::string CachedChildProcessLabel(std::int64_t pid);

  // Re-reads whether Sway parses titles as Pango markup; the main loop calls it at start and
  // after every reconnect. `settings.titleMarkup` "on"/"off" decides without asking Sway. On a
  // failed read the previous mode stays.
  Status RefreshMarkupMode();
  bool pangoMarkup() const noexcept { return pangoMarkup_; }

  // The version of the Sway we talk to, as the event stream learnt it on its connection: the
  // tab widths follow its rounding, and a reset of a window without a title its empty formats.
  void SetSwayVersion(const SwayVersion& version) noexcept {
    tabRule_ = tabWidthRuleOf(version);
    emptyFormatKeepsOldText_ = emptyFormatKeepsOldText(version);
  }

  // Re-reads which outputs are switched off (GET_OUTPUTS); on a failed read the previous state
  // stays. While the focused window's output is off its art waits, as for a hidden title bar.
  Status RefreshOutputPower();

  // True for the "title" event Sway sends back for one of our own title_format commands: a
  // known window whose title is unchanged, with an echo of ours still owed. Such an event needs
  // no tree refresh. An unchanged title with no echo owed means someone else set the window's
  // format: the next refresh sends ours again.
  bool IsOwnEcho(const Event& event);

  // A "title" event of a known window, applied from the event alone: a new title leaves the
  // window's place in the tree as it was, so no tree is fetched. False for any other event.
  bool ApplyTitleEvent(const Event& event, std::int64_t frame);

  // While the art is paused the focused title shows no strip, as when its title bar is hidden,
  // and no frame is drawn or sent.
  void SetArtPaused(bool paused) noexcept { artPaused_ = paused; }
  bool artPaused() const noexcept { return artPaused_; }
  // What the focused tab shows was changed from outside (paused, another preset, a reload): it is
  // composed again now, and nothing worked out ahead is kept.
  void RedrawFocused(std::int64_t frame);
  // Every window whose title this run may have changed: what a reset at the stop would cover.
  std::vector<std::int64_t> ChangedWindows() const;
  // Windows another run titled and handed over: reset at the stop like our own, unless a
  // refresh finds them gone.
  void AdoptWindows(const std::vector<std::int64_t>& ids);
  // A window event whose container says everything the titles it touches depend on (a focus
  // change: the old focused window's plain title and the new one's art, sized from the event's
  // deco_rect; fullscreen on or off; urgency; marks; a move, whose tab's width is in its
  // deco_rect; a close, after which nothing is sent to the window), or a workspace focus event that leaves no
  // window focused, applied at once without a tree fetch. False when the event does not say
  // enough: only the tree can then tell what changed.
  bool ApplyContainerEvent(const Event& event, std::int64_t frame);

  // Sway may no longer show what we sent (a new connection may lead to a restarted Sway): the
  // next refresh sends every title again, even where it has not changed.
  void DoubtEveryTitle();

  // Test seams: the clock, the /proc to read, and what a failed update does.
  void setClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }
  void setProcFilesystem(ProcFilesystem proc) { proc_ = std::move(proc); }
  void setOnSetError(std::function<void(const Error&)> onSetError) { onSetError_ = std::move(onSetError); }
  // What saying "we leave this window to another client" does; it prints the line by default.
  void setOnYield(std::function<void(const std::string&)> onYield) { onYield_ = std::move(onYield); }
  bool yielded(std::int64_t id) const { return yieldedWindows_.contains(id); }

  const std::map<std::int64_t, TitleFormat>& titleFormats() const noexcept { return titleFormats_; }
  bool hasFocused() const noexcept { return hasFocused_; }
  std::int64_t focusedID() const noexcept { return focusedID_; }

 private:
  // The running program's label for a terminal window when child labels are on, else "".
  std::string childLabelFor(const TreeNode& node);
  bool isFocused(const TreeNode& node) const noexcept { return hasFocused_ && node.ID == focusedID_; }
  bool shouldSetTitleFormat(std::int64_t id, const TitleFormat& format) const;
  void rememberTitleFormat(std::int64_t id, const TitleFormat& format);
  void applyFormat(std::int64_t id, const TitleFormat& format);
  std::string commandFor(std::int64_t id, const TitleFormat& format) const;
  // What a sent title command's outcome means: remembered, doubted or reported.
  void settle(std::int64_t id, const TitleFormat& format, const Status& sent);
  // Sends the formats a refresh gathered, many per RUN_COMMAND.
  void sendBatch();
  // Puts the containers' titles back to "%title", many per RUN_COMMAND; one outcome per id.
  std::vector<Status> sendResets(const Context& ctx, const std::vector<std::int64_t>& ids);
  // The focus moved to `node` (found in `parent`), or away from every window (null node).
  void moveFocus(const TreeNodeRef& node, const TreeNodeRef& parent, std::int64_t frame);
  // A window Sway says is gone ("No matching node."): nothing to report and nothing to reset.
  void forgetWindow(std::int64_t id);
  void reportSetError(const Error& error);
  // Frames from `frame` (at least `untilKey`, at most a second's worth) until the focused title
  // differs from the one Sway shows.
  std::int64_t framesUntilTitleChanges(std::int64_t frame, std::int64_t untilKey);
  // The focused window's art at a frame, reusing the strip worked out ahead for it.
  std::string focusedArt(std::int64_t frame);

  Context ctx_;
  Client* client_;
  std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
  ProcFilesystem proc_;
  std::function<void(const Error&)> onSetError_;
  bool pangoMarkup_ = false;
  TabWidthRule tabRule_ = TabWidthRule::roundedEdges;
  bool emptyFormatKeepsOldText_ = true;
  // Whether "%title" may expand to nothing for the window, on a Sway that then keeps the old text:
  // its title is empty, or it is no longer a window we know.
  bool resetMayExpandToNothing(std::int64_t id) const;
  std::set<std::string> outputsOff_;
  std::string focusedOutput_;  // the output the focused window is on, by name

  // Another client that keeps setting a window's format (a second title tool, a script) would
  // fight us for ever, each restoring its own at once. After kYieldAfterOverwrites foreign
  // writes within kYieldWindow we leave the window to it, until its own title changes or it
  // gains focus, and say so once.
  static constexpr int kYieldAfterOverwrites = 3;
  static constexpr std::chrono::seconds kYieldWindow{10};
  bool noteForeignWrite(std::int64_t id);
  void stopYielding(std::int64_t id);
  std::map<std::int64_t, std::vector<Clock::time_point>> foreignWrites_;
  std::set<std::int64_t> yieldedWindows_;
  std::function<void(const std::string&)> onYield_;

  // A fetched tree may already show a title whose "title" event is still on its way (a rename, or
  // the title of a window mapped since the last fetch): the event
  // then says nothing new, and is neither someone else's format (an unchanged title with no echo
  // owed) nor, for titles older than the tree's, a change to apply. Events take milliseconds to
  // arrive; one that has not come within kRenameInFlight is taken as lost.
  struct RenameInFlight {
    std::string name;
    Clock::time_point seenAt;
  };
  static constexpr std::chrono::seconds kRenameInFlight{2};
  std::map<std::int64_t, RenameInFlight> renamesInFlight_;
  // Windows not known yet whose title event came before the fetch that shows them.
  std::set<std::int64_t> titledWhileUnknown_;
  // True for a "title" event the last tree already showed, or one older than it.
  bool alreadyShownByTree(std::int64_t id, const std::string& name);

  std::map<std::int64_t, TitleFormat> titleFormats_;
  // Windows whose format Sway may have lost or someone else may have replaced: sent again even
  // when unchanged. An unchanged format is otherwise never sent twice.
  std::set<std::int64_t> doubtfulTitles_;
  // Title events Sway still owes us, one per title_format it accepted.
  std::map<std::int64_t, std::int64_t> owedEchoes_;
  // Windows whose last title command may have taken effect although it failed (the connection
  // broke, or our own stop cut it, after the command was sent): the reset covers them too, so no
  // half-known title outlives the daemon.
  std::set<std::int64_t> uncertainTitles_;
  std::map<std::int64_t, CachedProcessLabel> processLabels_;
  // While a refresh walks the tree, formats are gathered here and sent together after it.
  bool batching_ = false;
  std::vector<std::pair<std::int64_t, TitleFormat>> batch_;
  std::map<std::int64_t, NodeWithParent> windows_;
  TreeNodeRef tree_;  // keeps the parents in windows_ alive

  std::int64_t focusedID_ = 0;
  bool hasFocused_ = false;
  std::string focusedPrefix_;
  std::int64_t focusedArtWidth_ = 0;
  std::int64_t focusedFrameKey_ = 0;
  Clock::time_point focusedComposedAt_{};
  bool focusedIsTerminal_ = false;
  bool focusedReady_ = false;
  bool focusedArtHidden_ = false;  // nobody can see the focused title: no art frames for it
  bool artPaused_ = false;
  // The strip worked out ahead: the first frame found to differ, for the focused art width.
  std::int64_t aheadFrame_ = -1;
  std::int64_t aheadWidth_ = 0;
  std::string aheadArt_;

  std::string lastErrorText_;
  Clock::time_point lastErrorAt_{};
  bool hasLastError_ = false;
};

std::unique_ptr<TitleAnimator> makeTitleAnimator(Context ctx, Client* client);

}  // namespace quorvex
