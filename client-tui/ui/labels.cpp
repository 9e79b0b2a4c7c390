/*
 * Holds the interface's English and Chinese texts in one compile-time table and finds them by
 * label. The numeric value of an L is its row's position, so a lookup is a plain array index with
 * no search. Two static assertions guard that link between enum and table, one comparing sizes and
 * the other order. The general lookup picks the language at the moment of the call and hands over
 * to one of the two fixed-language lookups. A new label needs its enum value and its row added at
 * the same position.
 */
#include "client-tui/ui/labels.hpp"

#include <cstddef>
#include <iterator>

#include "client-tui/ui/theme.hpp"

namespace zx::tui {
namespace {

// The texts are views of string literals, which lets the whole table be constexpr and lets callers
// keep a returned view for as long as the program runs.
struct LabelEntry {
    // Read only by the order check below the table; the lookups go by position and do not look at
    // it.
    L key;
    // Spaces at the ends belong to the text: the help footer prints its pieces side by side and
    // adds nothing between them, so "Press ", "Esc", " or ", "?" and " to close" need their own.
    std::string_view en;
    // Has to accept the same arguments as the English text, since a caller formats whichever it
    // gets with one argument list. Where the word order differs the placeholders are numbered:
    // help_kill_count takes orders, symbol and age, and the Chinese text prints {1} before {0}.
    // Byte length is no guide to the room a text needs: "资产" is 6 bytes in UTF-8 but 4 terminal
    // columns.
    std::string_view zh;
};

// One row per L value, in its order; each row names its value, so a row out of place does not
// compile (and cannot lend its text to a neighbour).
constexpr LabelEntry kLabels[] = {
    {L::lang_name, "EN", "中文"},
    {L::assets_title, "ASSETS", "资产"},
    {L::arenas_title, "ARENAS", "竞技场"},
    {L::lob_title, "LOB", "盘口"},
    {L::event_log_title, "EVENT LOG", "事件日志"},
    {L::fill_tape_title, "FILL TAPE", "成交记录"},
    {L::participants_title, "PARTICIPANTS", "参与者"},
    {L::price_chart_title, "PRICE CHART", "价格图表"},
    {L::asset_info_title, "ASSET INFO", "资产信息"},
    {L::tab_overview, "OVERVIEW", "概览"},
    {L::tab_market, "MARKET", "市场"},
    {L::tab_arena, "ARENA", "竞技场"},
    {L::tab_log, "LOG", "日志"},
    {L::waiting_market, "Waiting for market data…", "等待行情数据…"},
    {L::no_arenas, "No arenas", "暂无竞技场"},
    {L::waiting_events, "Waiting for events…", "等待事件…"},
    {L::no_fills, "No fills", "暂无成交"},
    {L::no_participants, "No participants", "暂无参与者"},
    {L::lang, "Lang", "语言"},
    {L::theme, "Theme", "主题"},
    {L::help, "Help", "帮助"},
    {L::quit, "Quit", "退出"},
    {L::help_title, "HELP — Key Bindings", "帮助 — 快捷键"},
    {L::help_navigation, "Navigation", "导航"},
    {L::help_charts, "Charts", "图表"},
    {L::help_display, "Display", "显示"},
    {L::help_system, "System", "系统"},
    {L::help_screens, "Overview, Assets, Arenas, Log", "概览、资产、竞技场、日志"},
    {L::help_select, "Select asset / arena", "选择资产/竞技场"},
    {L::help_open, "Open detail view", "打开详情"},
    {L::help_back, "Back to list", "返回列表"},
    {L::help_kill, "Cancel all my orders (asset)", "撤销该资产全部挂单"},
    {L::help_destroy, "Destroy selected arena", "销毁所选竞技场"},
    {L::help_zoom, "Zoom in / out time scale", "放大/缩小时间轴"},
    {L::help_zoom_all, "Zoom to all (full history)", "显示全部历史"},
    {L::help_cycle_theme, "Cycle color theme", "切换颜色主题"},
    {L::help_cycle_language, "Cycle language", "切换语言"},
    {L::help_toggle, "Toggle this help", "切换帮助"},
    {L::help_press, "Press ", "按"},
    {L::help_or, " or ", "或"},
    {L::help_to_close, " to close", "关闭"},
    {L::login_title, "Zentrivox Login", "Zentrivox 登录"},
    {L::login_server, "SERVER", "服务器"},
    {L::login_username, "USERNAME", "用户名"},
    {L::login_password, "PASSWORD", "密码"},
    {L::login_runtime, "Runtime", "运行环境"},
    {L::login_connecting, "Connecting to", "连接到"},
    {L::login_auth_failed, "Auth failed", "认证失败"},
    {L::login_thread_lost, "Login thread disconnected", "登录线程断开"},
    {L::login_cancelled, "Cancelled", "已取消"},
    {L::login_username_required, "Username is required", "需要用户名"},
    {L::login_username_not_utf8, "Username is not valid UTF-8", "用户名不是UTF-8"},
    {L::login_password_not_utf8, "Password is not valid UTF-8", "密码不是UTF-8"},
    {L::login_hint_server, "  [↑↓] server  [Tab] field  [Enter] login  [q] quit",
     "  [↑↓] 服务器  [Tab] 字段  [Enter] 登录  [q] 退出"},
    {L::login_hint_username, "  [Tab] field  [Ctrl+U] clear  [Enter] login  [Esc] quit",
     "  [Tab] 字段  [Ctrl+U] 清空  [Enter] 登录  [Esc] 退出"},
    {L::login_hint_password,
     "  [Tab] field  [Space] show  [Ctrl+U] clear  [Enter] login  [Esc] quit",
     "  [Tab] 字段  [Space] 显示/隐藏  [Ctrl+U] 清空  [Enter] 登录  [Esc] 退出"},
    {L::login_hint_runtime, "  [↑↓] Auto = markets, Arena = private rooms  [Enter] login  [q] quit",
     "  [↑↓] Auto = 市场, Arena = 私有竞技场  [Enter] 登录  [q] 退出"},
    {L::state_boot, "BOOT", "启动"},
    {L::state_bank, "BANK", "银行"},
    {L::state_settled, "SETTLED", "已结算"},
    {L::state_closed, "CLOSED", "已关闭"},
    {L::state_shutdown, "SHUTDOWN", "关机"},
    {L::state_start, "START", "开始"},
    {L::state_bookonly, "BOOKONLY", "仅挂单"},
    {L::state_trade, "TRADE", "交易"},
    {L::state_suspended, "SUSPENDED", "暂停"},
    {L::state_auction, "AUCTION", "集合竞价"},
    {L::role_owner, "OWNER", "所有者"},
    {L::role_member, "MEMBER", "成员"},
    {L::role_generator, "Generator", "生成者"},
    {L::role_trader, "Trader", "交易者"},
    {L::me_suffix, " (me)", " (我)"},
    {L::stale, "stale", "已过时"},
    {L::confirm_destroy, "Press x again to destroy arena {} ({})", "再按 x 销毁竞技场 {}（{}）"},
    {L::more_rows, "… {} more", "… 另有 {} 项"},
    {L::help_refresh_orders, "Refresh my orders", "刷新我的挂单"},
    {L::my_orders_title, "MY ORDERS", "我的挂单"},
    {L::orders_waiting, "Waiting for the order list…", "等待挂单列表…"},
    {L::no_orders, "No open orders", "暂无挂单"},
    {L::orders_failed, "Order list failed: {}", "挂单列表失败：{}"},
    {L::kill_count, "k cancels {} · {} ago", "k 撤 {} 单 · {}前"},
    {L::kill_count_short, "k:{} {}", "k:{} {}"},
    {L::help_kill_count, "k cancels {0} orders on {1} (listed {2} ago)",
     "k 将撤销 {1} 的 {0} 笔挂单（{2}前列出）"},
    {L::help_kill_unlisted, "k: the orders on {} are not listed yet", "k：{} 的挂单尚未列出"},
    {L::side_buy, "BUY", "买入"},
    {L::side_sell, "SELL", "卖出"},
    {L::kill_running, "Cancelling orders on {}…", "正在撤销 {} 的挂单…"},
    {L::kill_running_more, "(+{} waiting)", "（另有 {} 个等待）"},
    {L::kill_queue_full,
     "Kill switch for {} not sent: too many requests waiting; press k again shortly",
     "{} 的撤单请求未发送：等待的请求过多，请稍后再按 k"},
    {L::kill_unavailable, "Kill switch for {} not sent: the cancel handler has stopped",
     "{} 的撤单请求未发送：撤单线程已停止"},
    {L::kill_no_target, "No asset selected: k cancels nothing", "未选中资产：k 不会撤单"},
    {L::destroy_not_owner, "Arena {} ({}) can only be destroyed by its owner",
     "竞技场 {}（{}）只能由创建者销毁"},
    {L::no_exchange_markets, "No exchange markets on an arena runtime: see the Arena screen (3)",
     "竞技场运行时没有交易所市场：请看竞技场页面（3）"},
    {L::help_legend, "Legend", "图例"},
    {L::legend_feeds, "connected/retrying/down", "已连接/重连中/断开"},
    {L::legend_selected, "what k, Enter, x act on", "k、Enter、x 的对象"},
    {L::legend_my_level, "my orders at this price", "我在此价位的挂单"},
    {L::legend_kill_count, "orders k would cancel", "k 会撤的挂单数"},
    {L::legend_values, "value now / at start", "当前 / 初始价值"},
    {L::legend_return, "return since the start", "自开始的收益率"},
    {L::legend_frozen, "held by resting orders", "被挂单冻结"},
    {L::legend_stale, "no data for 12 s", "12 秒无新数据"},
    {L::help_more_below, "↓ more", "↓ 更多"},
    {L::help_more_above, "↑ more", "↑ 更多"},
    {L::feed_idle, "idle", "空闲"},
    {L::feed_silent, "silent", "静默"},
    {L::observer_lost, "observer lost", "观察连接中断"},
    {L::session_refused,
     "Session ended: the server no longer accepts this login. Quit (q) and log in again.",
     "会话已失效：服务器不再接受此次登录。请按 q 退出并重新登录。"},
    {L::key_with_paste, "Ignored \"{}\": it came with pasted text, press it again",
     "已忽略“{}”：它随粘贴文本而来，请再按一次"},
    {L::paste_cut, "Paste too long: kept what fits", "粘贴内容过长：只保留了放得下的部分"},
    {L::help_lists, "Lists", "列表"},
    {L::help_filter, "Filter by symbol or name", "按代码或名称筛选"},
    {L::help_sort, "Sort by next column / reverse", "按下一列排序/反向"},
    {L::help_sort_reset, "Default order", "恢复默认顺序"},
    {L::list_count, "{} of {}", "{}/{}"},
    {L::help_log_scroll, "Scroll the event log", "滚动事件日志"},
    {L::help_log_levels, "Log levels: all, warn+, errors", "日志级别：全部、警告以上、错误"},
    {L::log_newer, "{} newer ↓", "{} 条更新 ↓"},
    {L::log_warn_up, "warn+", "警告以上"},
    {L::log_errors, "errors", "错误"},
    {L::help_mouse, "click selects, double click opens, wheel scrolls",
     "单击选择，双击打开，滚轮滚动"},
    {L::help_mouse_select, "selects text in most terminals while the mouse is on",
     "鼠标开启时，多数终端中用于选择文本"},
    {L::help_replay, "Replay", "回放"},
    {L::help_replay_pause, "Pause / resume", "暂停/继续"},
    {L::help_replay_speed, "Half / double speed", "减速/加速（一半/两倍）"},
    {L::help_replay_jump, "10 s back / forward", "后退/前进 10 秒"},
    {L::help_replay_start, "Back to the start", "回到开头"},
    {L::replay_inert, "\"{}\" does nothing in a replay: nothing was sent",
     "回放中“{}”不起作用：未发送任何内容"},
};
// The enum counts from 0 without gaps, so count_ equals the number of labels before it. The array
// takes its length from the rows written, so a forgotten row makes it shorter instead of leaving
// an empty entry.
static_assert(std::size(kLabels) == static_cast<std::size_t>(L::count_),
              "a label without its row, or a row without its label");
// Equal sizes do not prove the order: with the rows of theme and help swapped, or one row doubled
// and another left out, the count still matches while lookups would return the wrong text.
static_assert(
    [] {
        // Row 0 has to be lang_name, row 1 assets_title, row 2 arenas_title and so on; the first
        // mismatch ends the check.
        for (std::size_t i = 0; i < std::size(kLabels); ++i)
            if (kLabels[i].key != static_cast<L>(i)) return false;
        return true;
    }(),
    "a label row out of the order of L");

}  // namespace

// `key` must be a real label: the index is not checked, and count_ lies one past the last row.
// L::arenas_title reads row 2 and gives "ARENAS" whichever language is active.
std::string_view label_en(L key) {
    return kLabels[static_cast<std::size_t>(key)].en;
}
// Reads the same row as label_en, under the same precondition.
std::string_view label_zh(L key) {
    return kLabels[static_cast<std::size_t>(key)].zh;
}

// Asks for the language on every call and caches nothing, so a text fetched after a switch is in
// the new language, while a view fetched earlier keeps the old one.
std::string_view label(L key) {
    // Any language value other than Chinese gets the English text.
    return language() == Language::Chinese ? label_zh(key) : label_en(key);
}

}  // namespace zx::tui
