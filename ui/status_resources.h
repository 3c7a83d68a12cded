// Resources of the status exchange and the settings checks: the retrieval dialog 9005
// and the texts its messages show. Included once, by the resource directory.
#pragma once

#include "platform/user/winuser.h"
#include "resources/dialog_template.h"
#include "ui/status_manager.h"

namespace status_resources {

constexpr DialogHeader kInfoRetrievalHeader{WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_CENTER, 120, 40,
                                            nullptr};
constexpr DialogControl kInfoRetrievalRows[] = {
    {kInfoRetrievalText, kStaticClass, SS_CENTER, u"プリンタ情報取得中", 10, 16, 100, 10},
};
constexpr auto kInfoRetrievalTemplate = EncodeDialog<kInfoRetrievalHeader, kInfoRetrievalRows>();

constexpr const char16_t* kNotConnected =
    u"ﾌﾟﾘﾝﾀが接続されていないか、あるいは電源がOFFになっています。\nﾌﾟﾘﾝﾀの接続および電源を確認して、\n再度情報を取得してください。";
constexpr const char16_t* kUnsupported =
    u"現在接続されているﾌﾟﾘﾝﾀはｻﾎﾟｰﾄされていません。\n\n設定が正しく行われない可能性があります。";
constexpr const char16_t* kFailed = u"情報の取得に失敗しました。\n再度ボタンを押して情報を取得してください。";

}  // namespace status_resources
