#include "client-tui/ui/labels.hpp"

#include <cstddef>
#include <iterator>

#include "client-tui/ui/theme.hpp"

namespace zx::tui {
namespace {

struct LabelEntry {
    std::string_view en;
    std::string_view zh;
};

// One row per L value, in its order.
constexpr LabelEntry kLabels[] = {
    {"EN", "中文"},                                                 // lang_name
    {"ASSETS", "资产"},                                             // assets_title
    {"ARENAS", "竞技场"},                                           // arenas_title
    {"LOB", "盘口"},                                                // lob_title
    {"EVENT LOG", "事件日志"},                                      // event_log_title
    {"FILL TAPE", "成交记录"},                                      // fill_tape_title
    {"PARTICIPANTS", "参与者"},                                     // participants_title
    {"PRICE CHART", "价格图表"},                                    // price_chart_title
    {"ASSET INFO", "资产信息"},                                     // asset_info_title
    {"OVERVIEW", "概览"},                                           // tab_overview
    {"MARKET", "市场"},                                             // tab_market
    {"ARENA", "竞技场"},                                            // tab_arena
    {"LOG", "日志"},                                                // tab_log
    {"Waiting for market data…", "等待行情数据…"},                  // waiting_market
    {"No arenas", "暂无竞技场"},                                    // no_arenas
    {"Waiting for events…", "等待事件…"},                           // waiting_events
    {"No fills", "暂无成交"},                                       // no_fills
    {"No participants", "暂无参与者"},                              // no_participants
    {"Lang", "语言"},                                               // lang
    {"Theme", "主题"},                                              // theme
    {"Help", "帮助"},                                               // help
    {"Quit", "退出"},                                               // quit
    {"HELP — Key Bindings", "帮助 — 快捷键"},                       // help_title
    {"Navigation", "导航"},                                         // help_navigation
    {"Charts", "图表"},                                             // help_charts
    {"Display", "显示"},                                            // help_display
    {"System", "系统"},                                             // help_system
    {"Overview, Assets, Arenas, Log", "概览、资产、竞技场、日志"},  // help_screens
    {"Select asset / arena", "选择资产/竞技场"},                    // help_select
    {"Open detail view", "打开详情"},                               // help_open
    {"Back to list", "返回列表"},                                   // help_back
    {"Cancel all my orders (asset)", "撤销该资产全部挂单"},         // help_kill
    {"Destroy selected arena", "销毁所选竞技场"},                   // help_destroy
    {"Zoom in / out time scale", "放大/缩小时间轴"},                // help_zoom
    {"Zoom to all (full history)", "显示全部历史"},                 // help_zoom_all
    {"Cycle color theme", "切换颜色主题"},                          // help_cycle_theme
    {"Cycle language", "切换语言"},                                 // help_cycle_language
    {"Toggle this help", "切换帮助"},                               // help_toggle
    {"Press ", "按"},                                               // help_press
    {" or ", "或"},                                                 // help_or
    {" to close", "关闭"},                                          // help_to_close
    {"Zentrivox Login", "Zentrivox 登录"},                          // login_title
    {"SERVER", "服务器"},                                           // login_server
    {"USERNAME", "用户名"},                                         // login_username
    {"PASSWORD", "密码"},                                           // login_password
    {"Runtime", "运行环境"},                                        // login_runtime
    {"Connecting to", "连接到"},                                    // login_connecting
    {"Auth failed", "认证失败"},                                    // login_auth_failed
    {"Login thread disconnected", "登录线程断开"},                  // login_thread_lost
    {"Cancelled", "已取消"},                                        // login_cancelled
    {"Username is required", "需要用户名"},                         // login_username_required
    {"Username is not valid UTF-8", "用户名不是UTF-8"},             // login_username_not_utf8
    {"Password is not valid UTF-8", "密码不是UTF-8"},               // login_password_not_utf8
    {"  [↑↓] server  [Tab] field  [Enter] login  [q] quit",
     "  [↑↓] 服务器  [Tab] 字段  [Enter] 登录  [q] 退出"},  // login_hint_server
    {"  [Tab] field  [Ctrl+U] clear  [Enter] login  [Esc] quit",
     "  [Tab] 字段  [Ctrl+U] 清空  [Enter] 登录  [Esc] 退出"},  // login_hint_username
    {"  [Tab] field  [Space] show  [Ctrl+U] clear  [Enter] login  [Esc] quit",
     "  [Tab] 字段  [Space] 显示/隐藏  [Ctrl+U] 清空  [Enter] 登录  [Esc] 退出"},  // login_hint_password
    {"  [↑↓] Auto = markets, Arena = private rooms  [Enter] login  [q] quit",
     "  [↑↓] Auto = 市场, Arena = 私有竞技场  [Enter] 登录  [q] 退出"},        // login_hint_runtime
    {"BOOT", "启动"},                                                          // state_boot
    {"BANK", "银行"},                                                          // state_bank
    {"SETTLED", "已结算"},                                                     // state_settled
    {"CLOSED", "已关闭"},                                                      // state_closed
    {"SHUTDOWN", "关机"},                                                      // state_shutdown
    {"START", "开始"},                                                         // state_start
    {"BOOKONLY", "仅挂单"},                                                    // state_bookonly
    {"TRADE", "交易"},                                                         // state_trade
    {"SUSPENDED", "暂停"},                                                     // state_suspended
    {"AUCTION", "集合竞价"},                                                   // state_auction
    {"OWNER", "所有者"},                                                       // role_owner
    {"MEMBER", "成员"},                                                        // role_member
    {"Generator", "生成者"},                                                   // role_generator
    {"Trader", "交易者"},                                                      // role_trader
    {" (me)", " (我)"},                                                        // me_suffix
    {"stale", "已过时"},                                                       // stale
    {"Press x again to destroy arena {} ({})", "再按 x 销毁竞技场 {}（{}）"},  // confirm_destroy
    {"… {} more", "… 另有 {} 项"},                                             // more_rows
    {"Refresh my orders", "刷新我的挂单"},             // help_refresh_orders
    {"MY ORDERS", "我的挂单"},                         // my_orders_title
    {"Waiting for the order list…", "等待挂单列表…"},  // orders_waiting
    {"No open orders", "暂无挂单"},                    // no_orders
    {"Order list failed: {}", "挂单列表失败：{}"},     // orders_failed
    {"k cancels {} · {} ago", "k 撤 {} 单 · {}前"},    // kill_count
    {"k:{} {}", "k:{} {}"},                            // kill_count_short
    {"k cancels {0} orders on {1} (listed {2} ago)",
     "k 将撤销 {1} 的 {0} 笔挂单（{2}前列出）"},                         // help_kill_count
    {"k: the orders on {} are not listed yet", "k：{} 的挂单尚未列出"},  // help_kill_unlisted
    {"BUY", "买入"},                                                     // side_buy
    {"SELL", "卖出"},                                                    // side_sell
    {"Cancelling orders on {}…", "正在撤销 {} 的挂单…"},                 // kill_running
    {"(+{} waiting)", "（另有 {} 个等待）"},                             // kill_running_more
    {"Kill switch for {} not sent: too many requests waiting; press k again shortly",
     "{} 的撤单请求未发送：等待的请求过多，请稍后再按 k"},  // kill_queue_full
    {"Kill switch for {} not sent: the cancel handler has stopped",
     "{} 的撤单请求未发送：撤单线程已停止"},                             // kill_unavailable
    {"No asset selected: k cancels nothing", "未选中资产：k 不会撤单"},  // kill_no_target
    {"Arena {} ({}) can only be destroyed by its owner",
     "竞技场 {}（{}）只能由创建者销毁"},  // destroy_not_owner
    {"No exchange markets on an arena runtime: see the Arena screen (3)",
     "竞技场运行时没有交易所市场：请看竞技场页面（3）"},  // no_exchange_markets
    {"Legend", "图例"},                                   // help_legend
    {"connected/retrying/down", "已连接/重连中/断开"},    // legend_feeds
    {"what k, Enter, x act on", "k、Enter、x 的对象"},    // legend_selected
    {"my orders at this price", "我在此价位的挂单"},      // legend_my_level
    {"orders k would cancel", "k 会撤的挂单数"},          // legend_kill_count
    {"value now / at start", "当前 / 初始价值"},          // legend_values
    {"return since the start", "自开始的收益率"},         // legend_return
    {"held by resting orders", "被挂单冻结"},             // legend_frozen
    {"no data for 12 s", "12 秒无新数据"},                // legend_stale
    {"↓ more", "↓ 更多"},                                 // help_more_below
    {"↑ more", "↑ 更多"},                                 // help_more_above
    {"idle", "空闲"},                                     // feed_idle
    {"silent", "静默"},                                   // feed_silent
    {"observer lost", "观察连接中断"},                    // observer_lost
    {"Session ended: the server no longer accepts this login. Quit (q) and log in again.",
     "会话已失效：服务器不再接受此次登录。请按 q 退出并重新登录。"},  // session_refused
    {"Ignored \"{}\": it came with pasted text, press it again",
     "已忽略“{}”：它随粘贴文本而来，请再按一次"},                              // key_with_paste
    {"Paste too long: kept what fits", "粘贴内容过长：只保留了放得下的部分"},  // paste_cut
    {"Lists", "列表"},                                                         // help_lists
    {"Filter by symbol or name", "按代码或名称筛选"},                          // help_filter
    {"Sort by next column / reverse", "按下一列排序/反向"},                    // help_sort
    {"Default order", "恢复默认顺序"},                                         // help_sort_reset
    {"{} of {}", "{}/{}"},                                                     // list_count
    {"Scroll the event log", "滚动事件日志"},                                  // help_log_scroll
    {"Log levels: all, warn+, errors", "日志级别：全部、警告以上、错误"},      // help_log_levels
    {"{} newer ↓", "{} 条更新 ↓"},                                             // log_newer
    {"warn+", "警告以上"},                                                     // log_warn_up
    {"errors", "错误"},                                                        // log_errors
    {"click selects, double click opens, wheel scrolls",
     "单击选择，双击打开，滚轮滚动"},  // help_mouse
    {"selects text in most terminals while the mouse is on",
     "鼠标开启时，多数终端中用于选择文本"},             // help_mouse_select
    {"Replay", "回放"},                                 // help_replay
    {"Pause / resume", "暂停/继续"},                    // help_replay_pause
    {"Half / double speed", "减速/加速（一半/两倍）"},  // help_replay_speed
    {"10 s back / forward", "后退/前进 10 秒"},         // help_replay_jump
    {"Back to the start", "回到开头"},                  // help_replay_start
    {"\"{}\" does nothing in a replay: nothing was sent",
     "回放中“{}”不起作用：未发送任何内容"},  // replay_inert
};
static_assert(std::size(kLabels) == static_cast<std::size_t>(L::count_),
              "a label without its row, or a row without its label");

}  // namespace

std::string_view label_en(L key) {
    return kLabels[static_cast<std::size_t>(key)].en;
}
std::string_view label_zh(L key) {
    return kLabels[static_cast<std::size_t>(key)].zh;
}

std::string_view label(L key) {
    return language() == Language::Chinese ? label_zh(key) : label_en(key);
}

}  // namespace zx::tui
