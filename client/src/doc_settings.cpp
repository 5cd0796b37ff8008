// The document's settings: defaults, the paths derived from the program
// folder, and the key reader of the settings file and of the user data.
#include <cstdio>

#include "client_doc.h"
#include "program_paths.h"

namespace {

// Builds the document's settings in layers, each written over the one before: fixed defaults,
// paths derived from the program folder, the keys of the settings file, and last whatever
// ApplyRegistryUser assigns. LoadSettings fixes that order, because the settings file's own path
// is one of the derived paths. The readers hand the member fields themselves to the CKuvCoopClient
// that loaded the file, so a field already holds its default when its key is read. Numbers with
// limits are checked straight after their read, and flags such as m_bServer and m_bVoicePage are
// derived from the texts just read.
constexpr const char* kSection = "KUV";
constexpr const char* kServiceSection = "KUVSERVICE";

// A page of the client's HTML folder as a URL with "/" only.
CString PageUrl(const CString& folderUrl, const char* name) {
    // The folder URL has to end in a separator, since "HTML/" is appended directly. The
    // replacement runs over the finished URL, so backslashes that came with the folder are turned
    // as well: "C:\Kuv\" with "wait" gives "C:/Kuv/HTML/wait.htm".
    CString url = folderUrl + "HTML/" + name + ".htm";
    url.Replace('\\', '/');
    return url;
}

// Both limits are allowed values. A value outside them is not moved to the nearer limit but
// replaced by the fallback: with 5, 30 and 15, the value 30 stays and 31 becomes 15.
int Bounded(int value, int low, int high, int fallback) {
    return value < low || value > high ? fallback : value;
}

void ReadUrl(CKuvCoopClient& coop, const char* key, CString& field) {
    coop.GetString(kSection, key, field);
    // Runs on whatever the field holds after the read, so a default that was set earlier is
    // normalised too.
    field.Replace('\\', '/');
}

void ReadEmptied(CKuvCoopClient& coop, const char* key, CString& field) {
    // Cleared before the read, so that a value from an earlier load cannot pass for one from this
    // file.
    field.Empty();
    coop.GetString(kSection, key, field);
}

// A flag given as a text: set only when present, non-empty and 1; never cleared.
void ReadFlagText(CKuvCoopClient& coop, const char* key, int& flag) {
    CString text;
    coop.GetString(kSection, key, text);
    if (!text.IsEmpty() && KuvReadDecimal(text) == 1) flag = 1;
}

}  // namespace

void CKuvClientDoc::LoadSettings() {
    SetDefaults();
    m_colours.Fill();
    SetProgramPaths();
    CKuvCoopClient coop;
    // Needs m_strSettingsFile, which SetProgramPaths has just set.
    coop.LoadCommandFile(m_strSettingsFile);
    ReadSettings(coop);
    // Stays behind ReadSettings: what it assigns wins over the file's values.
    ApplyRegistryUser();
}

void CKuvClientDoc::SetDefaults() {
    m_nAuto = 0;
    m_nUsePresence = m_nUseIm = m_nUseLogoff = m_nUseSetting = m_nUseDtmf = m_nUseDial = 0;
    m_nRecvNotify = m_nUseLogoffDlg = m_nUseExitDlg = 0;
    m_nUseAutoPlay = m_nUseAutoClose = m_nUseImAutoClose = m_nUseAutoRecieve = 0;
    m_nHideStart = m_nAutoHideClose = m_nAutoHideOpen = 0;
    m_nHideTransBtn = m_nPermitDquote = 0;
    // These two switches start on, unlike the ones above.
    m_nUseBlockMode = 1;
    m_nUseMannerMode = 1;
    m_nKeepAliveInterval = 60;
    // This 30 and the 15 below are repeated as fallbacks in ReadSettings; a changed default has to
    // be changed there too.
    m_nPrivateHistoryNum = 30;
    m_nVoiceRecMaxTime = 15;
    m_bServer = m_bVoicePage = m_nAutoReject = m_nManner = 0;
    m_strSipCtrlDll = kKuvDefaultSipControl;
}

void CKuvClientDoc::SetProgramPaths() {
    // The file names are appended directly to paths.folder, which therefore has to end in a
    // separator. The "./" in the sound paths only names that same folder again.
    const KuvProgramPaths paths = KuvGetProgramPaths();
    m_strCallingSound = paths.folder + "./calling.wav";
    m_strBusySound = paths.folder + "./busy_tone.wav";
    m_strRingSound = paths.folder + "./ring.wav";
    m_strHoldSound = paths.folder + "./hold.wav";
    m_strStartupPage = PageUrl(paths.url, "Startup");
    m_strLogonPage = PageUrl(paths.url, "logon");
    m_strWaitPage = PageUrl(paths.url, "wait");
    m_strDialPage = PageUrl(paths.url, "Dial");
    m_strAddressPage = PageUrl(paths.url, "Address");
    m_strHistoryPage = PageUrl(paths.url, "History");
    // The two URLs start as the local pages and are the fields ReadPageKeys reads into, while
    // m_strAddressPage and m_strHistoryPage keep the local pages.
    m_strAddrUrl = m_strAddressPage;
    m_strHistUrl = m_strHistoryPage;
    m_strHistoryFolder = paths.folder + "History";
    m_strHistoryScript = paths.folder + "HTML/Script/kuvHistoryCustom.js";
    m_strSettingsFile = paths.folder + "KuvClient.ini";
}

void CKuvClientDoc::ReadSettings(CKuvCoopClient& coop) {
    ReadAccountKeys(coop);
    ReadPageKeys(coop);
    coop.GetInt(kSection, "usepresence", m_nUsePresence);
    coop.GetInt(kSection, "useim", m_nUseIm);
    // Depends on the "useim" read just above; with 0 the phrase list is left alone.
    if (m_nUseIm != 0) ReadPhrases(coop);
    coop.GetInt(kSection, "uselogoff", m_nUseLogoff);
    coop.GetInt(kSection, "usesetting", m_nUseSetting);
    m_nUseSetting = 0;
    coop.GetInt(kSection, "usedtmf", m_nUseDtmf);
    coop.GetInt(kSection, "usedial", m_nUseDial);
    coop.GetInt(kSection, "recvnotify", m_nRecvNotify);
    coop.GetInt(kSection, "uselogoffdlg", m_nUseLogoffDlg);
    coop.GetInt(kSection, "useexitdlg", m_nUseExitDlg);
    coop.GetInt(kSection, "voicerecmaxtime", m_nVoiceRecMaxTime);
    // The limits are 5 and 30: 45 becomes 15, not 30.
    m_nVoiceRecMaxTime = Bounded(m_nVoiceRecMaxTime, 5, 30, 15);
    coop.GetInt(kSection, "privatehistorynum", m_nPrivateHistoryNum);
    // Here 10 and 50 are still accepted, and 60 becomes 30.
    m_nPrivateHistoryNum = Bounded(m_nPrivateHistoryNum, 10, 50, 30);
    ReadServiceKeys(coop);
    coop.GetInt(kSection, "useautoplay", m_nUseAutoPlay);
    coop.GetInt(kSection, "useautoclose", m_nUseAutoClose);
    coop.GetInt(kSection, "useblockmode", m_nUseBlockMode);
    coop.GetInt(kSection, "usemannermode", m_nUseMannerMode);
    coop.GetInt(kSection, "useimautoclose", m_nUseImAutoClose);
    coop.GetInt(kSection, "keepaliveinterval", m_nKeepAliveInterval);
    coop.GetInt(kSection, "useautorecieve", m_nUseAutoRecieve);
    coop.GetInt(kSection, "hideStart", m_nHideStart);
    coop.GetInt(kSection, "autohideclose", m_nAutoHideClose);
    coop.GetInt(kSection, "autohideopen", m_nAutoHideOpen);
    coop.GetString(kSection, "sipctrldll", m_strSipCtrlDll);
    // A key that is present but empty would leave no control to load, so the default is put back.
    if (m_strSipCtrlDll.IsEmpty()) m_strSipCtrlDll = kKuvDefaultSipControl;
    ReadFlagKeys(coop);
}

void CKuvClientDoc::ReadAccountKeys(CKuvCoopClient& coop) {
    coop.GetString(kSection, "id", m_strId);
    coop.GetString(kSection, "passwd", m_strPasswd);
    coop.GetInt(kSection, "auto", m_nAuto);
    ReadEmptied(coop, "name", m_strName);
    ReadEmptied(coop, "sipuserid", m_strSipUserId);
    ReadEmptied(coop, "sippasswd", m_strSipPasswd);
    ReadEmptied(coop, "uri", m_strUri);
}

void CKuvClientDoc::ReadPageKeys(CKuvCoopClient& coop) {
    ReadUrl(coop, "addrurl", m_strAddrUrl);
    ReadUrl(coop, "histurl", m_strHistUrl);
    ReadUrl(coop, "multiurl", m_strMultiUrl);
    // Derived from the URL, so it has to follow that read.
    m_bVoicePage = m_strMultiUrl.IsEmpty() ? 0 : 1;
}

void CKuvClientDoc::ReadPhrases(CKuvCoopClient& coop) {
    // The keys are IMString01, IMString02 and so on, and the first empty phrase ends the list. A
    // gap therefore hides what follows: with 01, 02 and 04 in the file, two phrases are added.
    // From 100 on the number simply takes three digits.
    for (int number = 1;; ++number) {
        char key[32];
        std::snprintf(key, sizeof key, "%s%02d", "IMString", number);
        CString phrase;
        coop.GetString(kSection, key, phrase);
        if (phrase.IsEmpty()) break;
        m_phrases.AddTail(phrase);
    }
}

void CKuvClientDoc::ReadServiceKeys(CKuvCoopClient& coop) {
    coop.GetString(kServiceSection, "server", m_strServer);
    // SendVoice and GetMedia do nothing while this is 0. It is only raised here; SetDefaults is
    // what puts it back to 0.
    if (!m_strServer.IsEmpty()) m_bServer = 1;
    coop.GetString(kServiceSection, "namespace", m_strNamespace);
    coop.GetString(kServiceSection, "Regist", m_strRegist);
    coop.GetString(kServiceSection, "History", m_strHistory);
    coop.GetString(kServiceSection, "Text", m_strText);
    coop.GetString(kServiceSection, "Voice", m_strVoice);
}

void CKuvClientDoc::ReadFlagKeys(CKuvCoopClient& coop) {
    ReadFlagText(coop, "hidetransbtn", m_nHideTransBtn);
    ReadFlagText(coop, "permitdquote", m_nPermitDquote);
}
