#pragma once
// Resource ids of the client's skin. The pictures the dialogs name by number
// keep that number; the others get ids from 300 up. The skin generator draws
// one picture per id (skingen/SkinTable.cpp), embedded by type and id.

namespace skin {

enum SkinId : int {
  IDR_MAINFRAME = 128,          // application icon

  // Pictures named by number.
  IDB_SYSCFG_BACK = 167,        // settings dialog background
  IDP_CHECK_START = 177,        // "开始检测"
  IDP_QUERY = 178,              // query button of the list pages
  IDP_CHECK_SETTING = 180,      // face of the "设置" link button
  IDP_ACCOUNT_QUERY = 212,
  IDP_ACCOUNT_RECHARGE = 213,
  IDB_PAGE_BACK = 220,          // background of every content page
  IDP_ACCOUNT_PICTURE = 222,
  IDB_CITY_BACK = 225,
  IDP_BIND_TERMINAL = 226,      // "绑定终端"
  IDP_GET_TERMINAL_ID = 227,    // "获取终端ID"
  IDB_CHECK_BACK = 231,
  IDB_UPDATE_BACK = 233,
  IDP_BALANCE_QUERY = 236,
  IDP_RECHARGE = 237,
  IDG_LOADING = 249,            // animation while a load runs
  IDB_RELOAD_BACK = 252,
  IDJ_LOAD_SUCCESS = 253,
  IDJ_LOAD_FAILURE = 254,
  IDP_DIALOG_BUTTON = 255,      // back / print / confirm of the load dialogs
  IDP_PAGE_PREVIOUS = 259,
  IDP_PAGE_FIRST = 260,
  IDP_PAGE_LAST = 261,
  IDP_PAGE_NEXT = 262,
  IDP_PROFILE_BUTTON = 263,
  IDB_BUCZ_BACK = 276,
  IDP_PASSWORD_BUTTON = 278,
  IDP_EXPORT = 279,

  // Pictures the dialogs name by size only.
  IDP_CLOSE = 300,
  IDP_CLOSE_HOVER = 301,
  IDP_MIN = 302,
  IDP_MIN_HOVER = 303,
  IDB_WAIT_BACK = 310,
  IDP_WAIT_CLOSE = 311,
  IDP_WAIT_CONFIRM = 312,
  IDP_WAIT_HELP = 313,
  IDG_WAIT_PROGRESS = 314,
  IDB_MAIN_BACK = 320,
  IDP_TAB_RECHARGE = 321,       // each tab: plain picture, selected picture at id + 1
  IDP_TAB_RECORDS = 323,
  IDP_TAB_POINTS = 325,
  IDP_TAB_BUCZ = 327,
  IDP_TAB_PAYLIFE = 329,
  IDP_TAB_PROMOTION = 331,
  IDP_TAB_SPARE = 333,
  IDP_SUBTAB_ACCOUNT = 335,     // plain, selected at id + 1
  IDP_SUBTAB_RECHARGE = 337,
  IDP_MAIN_MENU = 339,
  IDP_ICON_CARD = 340,
  IDP_ICON_MOBILE = 341,
  IDP_ICON_PHONE = 342,
  IDP_ICON_UTILITY = 343,
  IDP_ICON_LOTTERY = 344,
  IDP_ICON_ADD = 345,
  IDP_ICON_MANAGE = 346,
  IDP_ICON_CHAT1 = 347,
  IDP_ICON_CHAT2 = 348,
  IDP_ICON_CHAT3 = 349,
  IDB_MENU_SETTINGS = 350,
  IDB_MENU_CHECK = 351,
  IDB_MENU_UPDATE = 352,
  IDB_LOGIN_BACK = 360,
  IDB_REG_BACK = 361,
  IDP_LOGIN_BUTTON = 362,
  IDP_REG_BUTTON = 363,
  IDP_SMALL_BUTTON = 364,
  IDP_COMBO_ARROWS = 370,       // strip of three 21 x 20 arrows
  IDP_DATE_FACE = 371,
  IDP_DATE_ARROWS = 372,        // strip of three 15 x 20 arrows
  IDB_PANEL = 373,
};

}  // namespace skin
