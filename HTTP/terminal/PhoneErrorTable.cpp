/*
 * Maps the application server's six-digit codes to the texts for the user and hands the rows out
 * as a span, which stays valid because the array has static storage. Codes jump from 000018 to
 * 000024, so a row's position does not give its code.
 */
#include "terminal/ErrorTables.h"

namespace {

// Result codes of the application server (registration, login, SMS, device
// binding).
constexpr ErrorRow kRows[] = {
    {"000001", "无此商户信息或商户已停用"},
    {"000002", "系统错误"},
    {"000003", "签名验签失败"},
    {"000004", "参数不合法"},
    {"000005", "手机号已注册"},
    {"000006", "发送短信失败"},
    {"000007", "Pos已被注册"},
    {"000008", "邮箱已被注册"},
    {"000009", "注册失败证书下推失败"},
    {"000010", "注册失败"},
    {"000011", "参数为空"},
    {"000012", "手机号重复请用邮箱登录"},
    {"000013", "用户名或密码错误"},
    {"000014", "起始日期大于结束日期"},
    {"000015", "修改密码失败"},
    {"000016", "该城市不支持nfc"},
    {"000017", "用户已经绑定了其他nfcid"},
    {"000018", "绑定nfc/pos失败"},
    {"000024", "当前的客户端版本过低,请下载安装最新的客户端"},
};

}  // namespace

std::span<const ErrorRow> PhoneErrorTable() { return kRows; }
