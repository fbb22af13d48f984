// Every row of each error table against the text the user is to read,
// written out here as it must appear (the sources compile narrow literals
// as GBK, so these are the GBK bytes).
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>

#include "terminal/ErrorTables.h"
#include "terminal/ErrorText.h"
#include "terminal/MyRunTimeError.h"

namespace {

// A code with a single text under every card system, which is why this row needs no card system
// field. The code is a number here, whereas the other tables hold six-character strings whose
// leading zeros count.
struct LocalRow {
  int code;
  const char* text;
};

// `yktno`: the card system of the current city when the text depends on it;
// nullptr when the text is the same under every card system.
struct Row {
  const char* code;
  const char* text;
  // Null and the empty string differ: null means that the text must hold under each system tried,
  // while "" is the case in which the current city has no card system code.
  const char* yktno = nullptr;
};

// Texts for codes passed as a number. Some codes appear again as strings in the client code book
// with another wording: 800001 reads 连接网络错误 here and 网络错误 连接服务器错误 there, so the two lists cannot
// be merged. Codes 5, 6 and 7 share one text on purpose of the expectation: each is checked by its
// own row.
constexpr LocalRow kLocal[] = {
    {1, "网络通信失败"},
    {2, "本地签名验证失败"},
    {3, "服务器异常"},
    {4, "读设备号失败"},
    {5, "读卡失败"},
    {6, "读卡失败"},
    {7, "读卡失败"},
    {8, "PIN码校验失败"},
    {9, "取随机数失败"},
    {10, "取Mac失败"},
    {11, "交易失败"},
    {12, "写交易记录失败"},
    {13, "交易处理失败，请过会再试！！！"},
    {14, "卡片数据异常,请联系通卡公司!!!"},
    {15, "固件版本过低"},
    {16, "银行订单末支付！"},
    {17, "原密码错误，请重新输入！"},
    {800001, "连接网络错误"},
    {800002, "发送网络错误"},
    {800003, "接收网络错误"},
    {800004, "接收消息超时"},
    {800005, "接收消息长度不足"},
    {820001, "智能卡服务启动失败，请手动启动服务！！！"},
    {820002, "智能卡服务资源异常，请使用检测功能检测！！！"},
    {830001, "请插入Tarvo终端，如已插入请检查是否正确安装驱动！！！"},
    {830002, "终端可能被其他程序占用，请关闭其他程序！！！"},
    {840001, "无卡，请正确放置卡片！！！"},
    {840002, "不支持的卡类型！！！"},
    {840003, "非本城市一卡通卡片！！！"},
    {840004, "进入工作状态失败"},
    {840006, "需要锁卡"},
    {850001, "命令解析错误"},
    {850004, "网络暂时不可用"},
};

// A code whose text depends on the card system has one row for each system checked. 011008, for
// instance, is 余额不足！ under 361000 but Tarvo终端未启用 under 643000 and under the empty code. Such a row
// says nothing about systems that have no row of their own.
constexpr Row kFrontEnd[] = {
    {"000001", "前置系统错误"},
    {"000002", "签名验证失败"},
    {"000003", "参数不合法"},
    {"000004", "参数为空"},
    {"000005", "系统错误"},
    {"000006", "用户名已被注册"},
    {"000007", "邮箱已被注册"},
    {"000008", "网点名称已被注册"},
    {"000009", "账户不存在"},
    {"000010", "请确认输入的账户是否是注册时的账户"},
    {"000011", "网点未激活"},
    {"000012", "网点已停用"},
    {"000013", "网点审批中"},
    {"000014", "网点审批未通过"},
    {"000015", "登录失败,请重新登录"},
    {"000016", "用户名或密码错误"},
    {"000017", "注册手机重复,请用其他方式登录"},
    {"000018", "取网点信息失败"},
    {"000019", "Tarvo终端尚未在Tarvo网站注册"},
    {"000020", "Tarvo终端已在网点绑定"},
    {"000021", "Tarvo终端未在网点绑定"},
    {"000022", "原密码填写错误"},
    {"000023", "无此商户信息或商户已停用"},
    {"000024", "当前的客户端版本过低,请下载安装最新的客户端"},
    {"100001", "系统错误"},
    {"100002", "此城市暂停交易"},
    {"100003", "网点状态非法"},
    {"100004", "非此网点绑定的Tarvo终端"},
    {"100005", "联系一卡通出现问题"},
    {"100006", "网点额度不足"},
    {"100007", "非法的卡类型"},
    {"100008", "暂未开通此业务"},
    {"100009", "订单号重复"},
    {"100010", "超过限制交易笔数！"},
    {"100011", "订单不存在或者非法订单！"},
    {"100012", "卡号验证不通过！"},
    {"100013", "交易处理失败！"},
    {"011001", "卡已过期，请联系通卡公司！"},
    {"011002", "卡片未启用，请联系通卡公司！"},
    {"011003", "黑名单卡，请联系通卡公司！"},
    {"011004", "此卡为非本地卡，请到发卡所在地充值！"},
    {"011005", "卡片余额不足！", "518000"},
    {"011005", "卡片交易金额异常！！", "361000"},
    {"011005", "卡片交易金额异常！！", ""},
    {"011006", "卡片数据无效！", "518000"},
    {"011006", "卡片数据无效！", "361000"},
    {"011006", "卡类型无效，请联系通卡公司！", "643000"},
    {"011006", "卡类型无效，请联系通卡公司！", ""},
    {"011007", "交易金额过大！", "361000"},
    {"011007", "卡片已锁卡，请联系通卡公司！", "518000"},
    {"011007", "卡片已锁卡，请联系通卡公司！", ""},
    {"011008", "卡片余额超限！", "518000"},
    {"011008", "余额不足！", "361000"},
    {"011008", "Tarvo终端未启用", "643000"},
    {"011008", "Tarvo终端未启用", ""},
    {"011009", "卡密钥无效！", "518000"},
    {"011009", "暂不支持该卡交易！", "361000"},
    {"011009", "暂不支持的卡类型！", "643000"},
    {"011009", "一卡通通讯错误！", "266000"},
    {"011009", "一卡通通讯错误！", ""},
    {"011010", "M1读卡异常，请联系通卡公司！"},
    {"011012", "M1读卡异常，请联系通卡公司！"},
    {"011011", "M1写卡异常，请联系通卡公司！"},
    {"011013", "M1写卡异常，请联系通卡公司！"},
    {"011023", "充值黑卡，请联系通卡公司！", "361000"},
    {"011023", "未知错误，错误码011023", "518000"},
    {"011023", "未知错误，错误码011023", ""},
    {"011024", "卡片已停用，请联系通卡公司！", "361000"},
    {"011024", "未知错误，错误码011024", "643000"},
    {"011024", "未知错误，错误码011024", ""},
    {"011022", "黑卡,请联系通卡公司！", "361000"},
    {"011022", "未知错误，错误码011022", "266000"},
    {"011022", "未知错误，错误码011022", ""},
};

// The comparison is exact, blanks and punctuation included: the text of 012063 ends in a blank and
// that of 012055, otherwise equal, does not. Trimming the literals would make the test fail.
constexpr Row kCardCompany[] = {
    {"012001", "无效交易类型"},
    {"012002", "一卡通代码不存在"},
    {"012003", "一卡通连接失败"},
    {"012004", "向一卡通发送报文失败"},
    {"012005", "向一卡通接收报文失败"},
    {"012006", "交易不存在"},
    {"012007", "结算日期不存在"},
    {"012008", "报文不可解析"},
    {"012009", "卡物理类型无效"},
    {"012010", "报文头错误"},
    {"012011", "一卡通终端机编号不存在"},
    {"012012", "交易体不完整"},
    {"012013", "交易设备不存在"},
    {"012014", "消息队列发送失败"},
    {"012015", "消息队列接收失败"},
    {"012016", "报文系统错误"},
    {"012017", "交易处理失败"},
    {"012018", "CPU卡数据错误", "266000"},
    {"012018", "获取流水文件出错", "518000"},
    {"012018", "读卡器操作失败", "361000"},
    {"012018", "读卡器操作失败", ""},
    {"012019", "交易数据记录错误", "266000"},
    {"012019", "系统拒绝新交易", "518000"},
    {"012019", "系统日切失败，无法交易", "643000"},
    {"012019", "系统日切失败，无法交易", ""},
    {"012020", "取流水错误", "266000"},
    {"012020", "读卡器状态码异常", "518000"},
    {"012020", "请持卡人与发卡银行联系", "361000"},
    {"012020", "请持卡人与发卡银行联系", ""},
    {"012021", "交易金额异常", "518000"},
    {"012021", "通卡商户号无效", "266000"},
    {"012021", "通卡商户号无效", ""},
    {"012022", "额度异常", "518000"},
    {"012022", "此卡被没收", "266000"},
    {"012022", "此卡被没收", ""},
    {"012023", "签到签退状态异常", "518000"},
    {"012023", "持卡人认证失败", "361000"},
    {"012023", "持卡人认证失败", ""},
    {"012024", "通卡系统处理失败", "518000"},
    {"012024", "显示部分批准金额，提示操作员", "643000"},
    {"012024", "显示部分批准金额，提示操作员", ""},
    {"012025", "成功，VIP客户"},
    {"012026", "无效交易"},
    {"012027", "无效金额"},
    {"012028", "无效卡号"},
    {"012029", "此卡无对应发卡方"},
    {"012030", "该卡未初始化或睡眠卡"},
    {"012031", "操作有误，或超出交易允许天数"},
    {"012032", "没有原始交易，请联系发卡方"},
    {"012033", "请重试"},
    {"012034", "作弊卡,呑卡"},
    {"012035", "密码错误次数超限，请与发卡方联系"},
    {"012036", "发卡方不支持的交易类型"},
    {"012037", "挂失卡，请没收(POS)"},
    {"012038", "被窃卡，请没收"},
    {"012039", "可用余额不足"},
    {"012040", "该卡已过期"},
    {"012041", "密码错"},
    {"012042", "不允许此卡交易"},
    {"012043", "发卡方不允许该卡在本终端进行此交易"},
    {"012044", "卡片校验错"},
    {"012045", "交易金额超限"},
    {"012046", "受限制的卡"},
    {"012047", "交易金额与原交易不匹配"},
    {"012048", "超出消费次数限制"},
    {"012049", "交易超时，请重试"},
    {"012050", "交易处理繁忙", "518000"},
    {"012050", "密码错误次数超限", "266000"},
    {"012050", "密码错误次数超限", ""},
    {"012051", "通卡系统日切，请稍后重试"},
    {"012052", "发卡方状态不正常，请稍后重试"},
    {"012053", "发卡方线路异常，请稍后重试"},
    {"012054", "拒绝，重复交易，请稍后重试"},
    {"012055", "拒绝，交换中心异常，请稍后重试"},
    {"012056", "终端未登记"},
    {"012057", "发卡方超时"},
    {"012058", "PIN格式错，请重新签到"},
    {"012059", "MAC校验错，请重新签到"},
    {"012060", "转账货币不一致"},
    {"012061", "交易成功，请向发卡行确认"},
    {"012062", "账户不正确"},
    {"012063", "拒绝，交换中心异常，请稍后重试 "},
    {"012064", "找不到原交易"},
    {"012065", "无对应错误码"},
    {"012066", "卡锁定"},
    {"012067", "卡注销"},
    {"012068", "卡冻结"},
    {"012069", "受限制的卡，请联系通卡公司"},
    {"012070", "卡状态不正确"},
    {"012071", "卡类型无效"},
    {"012072", "卡物理类型错误cpu卡没有恢复校验"},
    {"012073", "系统计算通讯MAC失败"},
    {"012074", "违反安全保密规定"},
};

// No row names a card system, so each text here is expected to stay the same under all the systems
// tried.
constexpr Row kLoadHost[] = {
    {"020001", "无效交易类型"},
    {"020002", "一卡通代码不存在"},
    {"020003", "一卡通连接失败"},
    {"020004", "向一卡通发送报文失败"},
    {"020005", "向一卡通接收报文失败"},
    {"020006", "交易不存在"},
    {"020007", "结算日期不存在"},
    {"020008", "报文头错误"},
    {"020009", "一卡通终端机编号不存在"},
    {"020010", "交易体不完整"},
    {"020011", "交易设备不存在"},
    {"020012", "消息队列发送失败"},
    {"020013", "消息队列接收失败"},
    {"020014", "超过卡内最大充值限额"},
    {"020015", "低于最小充值金额"},
    {"020016", "低于停止充值额度"},
    {"020017", "充值额度过期"},
    {"020018", "签名失败"},
    {"020019", "验签失败"},
    {"020020", "无效消费金额"},
    {"020021", "商户编号不存在"},
    {"020022", "银行编号不存在"},
    {"020023", "卡操作异常- 写钱包成功"},
    {"020024", "卡操作失败- 写钱包错误"},
    {"020025", "商品费率不存在"},
    {"020026", "商户费率不存在"},
    {"020027", "一卡通费率不存在"},
    {"020028", "公钥证书不存在"},
    {"020029", "银行费率不存在"},
    {"020030", "冲正报文数据异常"},
    {"020031", "一卡通充值额度不存在"},
    {"020050", "卡片数据加密失败"},
    {"020051", "卡片数据解密失败"},
};

// The wording expected when the code arrives as a string. It also covers codes with no local row,
// such as 810001, which gives a text here but the general fallback when it is passed as a number.
constexpr Row kClientCodeBook[] = {
    {"800001", "网络错误 连接服务器错误"},
    {"800002", "网络错误 发送Socket错误"},
    {"800003", "网络错误 接收Socket错误"},
    {"800004", "网络错误 接收消息超时"},
    {"800005", "网络错误 接收消息长度不足"},
    {"810001", "安全错误 本地签名验证"},
    {"820001", "操作系统错误 智能卡服务未启动"},
    {"820002", "操作系统错误 智能卡服务资源异常"},
    {"820003", "操作系统错误 操作POS超时"},
    {"830001", "设备错误 未插入设备"},
    {"830002", "设备错误 设备无法受控，可能被其它程序占用"},
    {"830003", "设备错误 设备不在工作状态"},
    {"830004", "设备错误 设备执行指令失败"},
    {"840001", "卡片错误 寻卡失败，卡片不存在"},
    {"840002", "卡片错误 此城市不支持的卡类型"},
    {"840003", "卡片错误 非此城市卡片"},
    {"840004", "卡片错误 CPU卡进入工作状态失败"},
    {"840005", "卡片错误 卡片执行指令失败"},
    {"840006", "卡片错误 需要锁卡"},
    {"840007", "卡片错误 写卡失败"},
    {"850001", "系统错误 解析指令错误"},
    {"850002", "系统错误 未知异常"},
    {"850003", "系统错误 写文件权限不足"},
    {"850004", "系统错误 网络暂时不可用"},
    {"860001", "接口调用错误 城市代码不正确"},
    {"860002", "接口调用错误 交易金额不正确"},
    {"860003", "接口调用错误 日期时间不正确"},
    {"860004", "接口调用错误 订单号不正确"},
    {"860005", "接口调用错误 商户号不正确"},
    {"860006", "接口调用错误 MD5签名不正确"},
};

// These codes overlap the front end's with other meanings: 000001 is 前置系统错误 there and 无此商户信息或商户已停用
// here. They are therefore checked through PhoneRunTimeError and not MyRunTimeError.
constexpr Row kApplicationServer[] = {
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

// The empty code and each system named in a row above. A system that is new to the rows belongs
// here too, or the rows without a system would not be tried under it.
constexpr const char* kCardSystems[] = {"", "518000", "361000", "643000", "266000"};

// For tests that change the source of the card system code. That source is shared by the whole
// process, so it has to be reset after each test or the last system set would carry over into the
// next one.
class ErrorTableTest : public ::testing::Test {
 protected:
  void TearDown() override { SetCardSystemCodeSource(nullptr); }

  // Calls `check` with the card system set to each one the row applies to.
  template <class Check>
  static void UnderItsCardSystems(const Row& row, Check check) {
    // Tests for null and not for an empty string: a row with "" must run once, under the empty
    // code, and not under all five systems.
    if (row.yktno != nullptr) {
      UseCardSystem(row.yktno);
      check();
      return;
    }
    for (const char* yktno : kCardSystems) {
      UseCardSystem(yktno);
      check();
    }
  }
  static void UseCardSystem(const std::string& yktno) {
    // Captured by value because the lookup asks for the code later, in the check, when the
    // temporary string made from the row's pointer is already gone.
    SetCardSystemCodeSource([yktno] { return yktno; });
  }
  // Names the row in a failure message, as in 011005 in "361000". A row for every system shows
  // "any", while one for the empty code shows empty quotes.
  static std::string Where(const Row& row) {
    return std::string(row.code) + " in \"" + (row.yktno ? row.yktno : "any") + "\"";
  }
};

// Asks for each text twice, through the exception and through the plain lookup, so the two ways
// cannot drift apart. The expectations do not stop the loop, and one run lists every row that
// differs.
TEST(ErrorTable, EveryLocalCodeGivesItsText) {
  for (const LocalRow& row : kLocal) {
    EXPECT_STREQ(MyRunTimeError(row.code).what(), row.text) << row.code;
    EXPECT_EQ(GetLocalErrorText(row.code), row.text) << row.code;
  }
  // Client codes the library never raises itself have no local row.
  for (int code : {0, -1, 18, 800006, 810001, 820003, 830003, 830004, 840005, 840007, 850002, 850003, 860001, 860002,
                   860003, 860004, 860005, 860006}) {
    // A number without a row must still give the user a text, so zero, a negative number and 18,
    // just past the low codes, are tried as well.
    EXPECT_STREQ(MyRunTimeError(code).what(), "其它未定义错误") << code;
  }
}

TEST_F(ErrorTableTest, EveryFrontEndCodeGivesItsText) {
  for (const Row& row : kFrontEnd) {
    // The error is made inside the check, after the system has been set, because its text depends
    // on that system. A row without a system makes five errors, one for each.
    UnderItsCardSystems(row,
                        [&] { EXPECT_STREQ(MyRunTimeError(std::string(row.code)).what(), row.text) << Where(row); });
  }
}

// Reached from a front-end reply by the prefix, and asked for directly.
TEST_F(ErrorTableTest, EveryCardCompanyAnswerGivesItsText) {
  for (const Row& row : kCardCompany) {
    UnderItsCardSystems(row, [&] {
      // The direct lookup tests the table itself; the exception below also tests that a code
      // beginning with 012 is led to this table. If only the second fails, the row is right and
      // the choice of table is not.
      EXPECT_EQ(GetCardCompanyErrorText(row.code), row.text) << Where(row);
      EXPECT_STREQ(MyRunTimeError(std::string(row.code)).what(), row.text) << Where(row);
    });
  }
}

TEST_F(ErrorTableTest, EveryLoadHostAnswerGivesItsText) {
  for (const Row& row : kLoadHost) {
    UnderItsCardSystems(row, [&] {
      // The same pair of checks for codes beginning with 020, which the exception has to find in
      // the load host's table.
      EXPECT_EQ(GetLoadHostErrorText(row.code), row.text) << Where(row);
      EXPECT_STREQ(MyRunTimeError(std::string(row.code)).what(), row.text) << Where(row);
    });
  }
}

TEST_F(ErrorTableTest, EveryClientCodeGivesItsText) {
  for (const Row& row : kClientCodeBook) {
    UnderItsCardSystems(row, [&] {
      EXPECT_EQ(GetClientErrorText(row.code), row.text) << Where(row);
      // The code is passed as a string. As a number, 800001 would give the shorter local wording
      // and this row would fail.
      EXPECT_STREQ(MyRunTimeError(std::string(row.code)).what(), row.text) << Where(row);
    });
  }
}

TEST_F(ErrorTableTest, EveryApplicationServerCodeGivesItsText) {
  for (const Row& row : kApplicationServer) {
    UnderItsCardSystems(row, [&] {
      EXPECT_EQ(GetPhoneErrorText(row.code), row.text) << Where(row);
      EXPECT_STREQ(PhoneRunTimeError(row.code).what(), row.text) << Where(row);
    });
  }
}

// The other way round: a row that the tables above do not know would give
// the user a text nobody checked.
TEST(ErrorTable, NoTableHoldsACodeThatIsNotWrittenOutHere) {
  // Only codes are compared in this direction, not texts or card systems. A new variant of a known
  // code for another system therefore has to be written out above by hand to be checked. A new
  // code in a table fails here until it has a row.
  for (const LocalErrorRow& row : LocalErrorTable()) {
    EXPECT_TRUE(std::any_of(std::begin(kLocal), std::end(kLocal), [&](const LocalRow& known) {
      return known.code == row.code;
    })) << row.code;
  }
  // The span lets one helper take lists of different lengths. The code is made into a string
  // because comparing two char pointers would compare addresses and not characters.
  const auto knows = [](std::span<const Row> known, const char* code) {
    return std::any_of(known.begin(), known.end(), [&](const Row& r) { return std::string(r.code) == code; });
  };
  // Each table is held against its own list. Since codes such as 000001 occur in two of them, a
  // search through all the lists together could accept a code that is missing from the right one.
  for (const ErrorRow& row : ServerErrorTable()) EXPECT_TRUE(knows(kFrontEnd, row.code)) << row.code;
  for (const ErrorRow& row : CardCompanyErrorTable()) EXPECT_TRUE(knows(kCardCompany, row.code)) << row.code;
  for (const ErrorRow& row : LoadHostErrorTable()) EXPECT_TRUE(knows(kLoadHost, row.code)) << row.code;
  for (const ErrorRow& row : ClientErrorTable()) EXPECT_TRUE(knows(kClientCodeBook, row.code)) << row.code;
  for (const ErrorRow& row : PhoneErrorTable()) EXPECT_TRUE(knows(kApplicationServer, row.code)) << row.code;
}

}  // namespace
