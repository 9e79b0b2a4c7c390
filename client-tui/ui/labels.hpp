#pragma once
// Every translated text of the interface, in English and Chinese.

#include <string_view>

namespace zx::tui {

enum class L {
    lang_name,
    assets_title,
    arenas_title,
    lob_title,
    event_log_title,
    fill_tape_title,
    participants_title,
    price_chart_title,
    asset_info_title,
    tab_overview,
    tab_market,
    tab_arena,
    tab_log,
    waiting_market,
    no_arenas,
    waiting_events,
    no_fills,
    no_participants,
    lang,
    theme,
    help,
    quit,
    help_title,
    help_navigation,
    help_charts,
    help_display,
    help_system,
    help_screens,
    help_select,
    help_open,
    help_back,
    help_kill,
    help_destroy,
    help_zoom,
    help_zoom_all,
    help_cycle_theme,
    help_cycle_language,
    help_toggle,
    help_press,
    help_or,
    help_to_close,
    login_title,
    login_server,
    login_username,
    login_password,
    login_runtime,
    login_connecting,
    login_auth_failed,
    login_thread_lost,
    login_cancelled,
    login_username_required,
    login_username_not_utf8,
    login_password_not_utf8,
    login_hint_server,
    login_hint_username,
    login_hint_password,
    login_hint_runtime,
    state_boot,
    state_bank,
    state_settled,
    state_closed,
    state_shutdown,
    state_start,
    state_bookonly,
    state_trade,
    state_suspended,
    state_auction,
    role_owner,
    role_member,
    role_generator,
    role_trader,
    me_suffix,
    stale,            // marks a panel whose data stopped arriving
    confirm_destroy,  // "{}" arena id, "{}" its name
    more_rows,        // "{}" rows that did not fit
    help_refresh_orders,
    my_orders_title,
    orders_waiting,
    no_orders,
    orders_failed,       // "{}" why
    kill_count,          // "{}" orders, "{}" age of the list
    kill_count_short,    // the same, for a narrow panel
    help_kill_count,     // "{0}" orders, "{1}" symbol, "{2}" age of the list
    help_kill_unlisted,  // "{}" symbol
    side_buy,
    side_sell,
    kill_running,       // "{}" symbol
    kill_running_more,  // "{}" requests waiting behind it
    kill_queue_full,    // "{}" symbol
    kill_unavailable,   // "{}" symbol
    kill_no_target,
    destroy_not_owner,  // "{}" arena id, "{}" its name
    no_exchange_markets,
    help_legend,
    legend_feeds,
    legend_selected,
    legend_my_level,
    legend_kill_count,
    legend_values,
    legend_return,
    legend_frozen,
    legend_stale,
    help_more_below,
    help_more_above,
    feed_idle,        // a feed not needed yet
    feed_silent,      // a connected feed that sends nothing
    observer_lost,    // marks a panel fed by the observer while its stream is down
    session_refused,  // the banner once the server no longer accepts the login
    key_with_paste,   // "{}" the key that came with pasted text and was ignored
    paste_cut,        // a paste longer than the field takes
    help_lists,
    help_filter,
    help_sort,
    help_sort_reset,
    list_count,  // "{0}" rows shown, "{1}" rows in the whole list
    help_log_scroll,
    help_log_levels,
    log_newer,  // "{}" lines that came after the one at the top
    log_warn_up,
    log_errors,
    help_mouse,
    help_mouse_select,
    help_replay,  // the help section of the replay keys
    help_replay_pause,
    help_replay_speed,
    help_replay_jump,
    help_replay_start,
    replay_inert,  // "{}" a key that would send something, pressed in a replay
    count_,        // not a label: how many there are
};

// The text of `key` in the active language.
std::string_view label(L key);
std::string_view label_en(L key);
std::string_view label_zh(L key);

}  // namespace zx::tui
