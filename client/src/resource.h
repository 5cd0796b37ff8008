// Resource and command ids of the client: commands, controls, dialogs, icons
// and strings. One vocabulary for menus, buttons, pages, verbs and
// notifications; the resource text (resources/KuvClient.rc) uses the numbers.
#pragma once

// The document template: menu, icon and document string.
#define IDR_MAINFRAME 128

// Dialog templates.
#define IDD_KUVCLIENT_FORM 101  // the view: an empty child form
#define IDD_TOOLBAR 102         // the tool bar at the top
#define IDD_STATUSBAR 104       // the status bar at the bottom
#define IDD_VOLUME 116          // in-call volume
#define IDD_CALLING 136         // outgoing call
#define IDD_RECEIVE 137         // incoming call
#define IDD_SETTINGS 138        // settings with four tab pages
#define IDD_TALK 139            // connected call
#define IDD_SEND_IM 140         // compose a text message
#define IDD_RECEIVE_IM 141      // received text message
#define IDD_SEND_VOICE 142      // record and send a voice message
#define IDD_PLAY_VOICE 143      // fetch and play a voice message
#define IDD_DTMF 153            // DTMF keys
#define IDD_PAGE_LOGIN 155      // settings page "Login"
#define IDD_PAGE_CALL 157       // settings page "Call"
#define IDD_PAGE_NOTIFICATION 159
#define IDD_PAGE_ACTION 162
#define IDD_CONFIRM_EXIT 165
#define IDD_CONFIRM_LOGOFF 166

// Icons.
#define IDI_EXIT 130
#define IDI_STATUS_1 131
#define IDI_STATUS_2 132
#define IDI_MINIMIZE 134
#define IDI_ADDRESS 135
#define IDI_HISTORY 136
#define IDI_VOICE_PAGE 137
#define IDI_DIAL 138  // also the DTMF button of the in-call dialog
#define IDI_SETTINGS 139
#define IDI_AUTOREJECT 140  // also the Reject button of the incoming-call dialog
#define IDI_MANNER 141
#define IDI_CALLING 142
#define IDI_CONFIRM 143
#define IDI_DISCONNECT 144
#define IDI_MESSAGE 145
#define IDI_VOICE 146
#define IDI_ANSWER 147  // also Call back, and the in-call title icon
#define IDI_HOLD 148
#define IDI_FORWARD 149
#define IDI_VOLUME 150
#define IDI_MISSED 151
#define IDI_RECORD 152
#define IDI_STOP 153
#define IDI_PLAY 154
#define IDI_BANNER_1 158
#define IDI_BANNER_2 159
#define IDI_BANNER_3 160
#define IDI_BANNER_4 161
#define IDI_BANNER_WIDE 162

// Commands (WM_COMMAND ids); ID_APP_EXIT (57665) comes from the framework.
#define ID_SWITCH_LOGON 32771
#define ID_SWITCH_VIEW 32772
#define ID_SWITCH_ADDRESS 32773
#define ID_SWITCH_HISTORY 32774
#define ID_SWITCH_VOICE 32775
#define ID_SWITCH_DIAL 32776
#define ID_DIRECT_URL 32777
#define ID_MINIMIZE 32778
#define ID_STATUS 32779
#define ID_PRESENCE 32780
#define ID_TOOLBAR 32781
#define ID_KUVSTATUSBAR 32782
#define ID_KUVWAITBAR 32783
#define ID_SHOW_SETTINGS 32784
#define ID_LOGOFF_REQUEST 32785
#define ID_STARTUP 32801
#define ID_INITIALIZE 32802
#define ID_LOGON 32803
#define ID_LOGOFF 32804
#define ID_EXIT 32805
#define ID_MESSAGEBOX 32806
#define ID_ACTION_SETTINGS 32807
#define ID_SENDCALL 32808
#define ID_SENDIM 32809
#define ID_SENDVOICE 32810
#define ID_RECEIVE 32811
#define ID_TALK 32812
#define ID_RECEIVEIM 32813
#define ID_MANNER 32901
#define ID_MODE_AUTOREJECT 32902
#define ID_CMDUPDATE 32903
#define ID_PLAYVOICE 32904
#define ID_RESTART 32905
#define ID_CLICK 32906
#define ID_DBLCLICK 32907
#define ID_RMC_PUSH 32908
#define ID_ALKBACK 32909
#define ID_APPEXIT 32911
#define ID_HIDEWINDOW 32912
#define ID_SHOWBROWSER 32913
#define ID_KEEPALIVE 32914
#define ID_KEEPALIVEOFF 32915
#define ID_STARTTIMER_ON 32916
#define ID_STARTTIMER_OFF 32917
#define ID_NEXTVIEW 32918
#define ID_PREVVIEW 32919
#define ID_ADDRESSVIEW 32920
#define ID_HISTORYVIEW 32921
#define ID_MULTIVIEW 32922
#define ID_DIALVIEW 32923
// Soft keys: accepted by the open dialog, sent by nothing in the system.
#define ID_SOFTKEY_FIRST 32924
#define ID_SOFTKEY_LAST 32933

// The id of every WM_NOTIFY from the SIP control and the call state controller.
#define IDC_SIP_CONTROL 1000

// Controls of the bars.
#define IDC_STATUS_TEXT 1004
#define IDC_STATUS_ICON_1 1006
#define IDC_STATUS_ICON_2 1007
#define IDC_RETURN 1033

// Controls of the dialogs (one id serves several dialogs where they share a role).
#define IDC_LOGIN_NAME 1001
#define IDC_LOGIN_PASSWORD 1002
#define IDC_BUTTON_MESSAGE 1011  // Message, Reply, Send
#define IDC_BUTTON_VOICE 1012    // Voice, Send
#define IDC_BUTTON_ANSWER 1013   // Answer, DTMF
#define IDC_BUTTON_REJECT 1014   // Reject, Volume
#define IDC_BUTTON_CALLBACK 1015
#define IDC_BUTTON_CLOSE 1016  // Close, No
#define IDC_BUTTON_HOLD 1021
#define IDC_BUTTON_FORWARD 1022
#define IDC_VOLUME_SLIDER 1024
#define IDC_PHRASES 1025
#define IDC_MESSAGE_TEXT 1026
#define IDC_BUTTON_INSERT 1027
#define IDC_BUTTON_STOP 1028  // Stop; the received message's text
#define IDC_BUTTON_PLAY 1029
#define IDC_BUTTON_DISCONNECT 1030  // Disconnect, Stop playing
#define IDC_BUTTON_RECORD 1031
#define IDC_RECORD_PROGRESS 1032
#define IDC_DTMF_CLOSE 1034
#define IDC_DTMF_1 1035
#define IDC_DTMF_2 1036
#define IDC_DTMF_3 1037
#define IDC_DTMF_4 1038
#define IDC_DTMF_5 1039
#define IDC_DTMF_6 1040
#define IDC_DTMF_7 1041
#define IDC_DTMF_8 1042
#define IDC_DTMF_9 1043
#define IDC_DTMF_STAR 1044
#define IDC_DTMF_0 1045
#define IDC_DTMF_HASH 1046
#define IDC_DTMF_DIGITS 1047
#define IDC_SETTINGS_TAB 1050
#define IDC_LOGIN_RESTART 1053
#define IDC_LOGIN_ENABLE_LOGOFF 1054
#define IDC_SPEAKER_VOLUME 1055
#define IDC_MIC_VOLUME 1056
#define IDC_AUTO_RECEIVE 1057
#define IDC_AUTO_PLAY 1058
#define IDC_VIBRATOR 1059
#define IDC_COMM_BUZZER 1063     // Buzzer list of "Receipt of communication"; "Enable sending"
#define IDC_RECEIPT_BUZZER 1064  // Buzzer list of "Receipt"; "Enable DTMF"
#define IDC_ENABLE_DIALUP 1065
#define IDC_VERSION_INFO 1066
#define IDC_COMM_BUZZER_BUTTON 1067
#define IDC_RECEIPT_BUZZER_BUTTON 1068
#define IDC_COMM_WAVE 1071
#define IDC_RECEIPT_WAVE 1072
#define IDC_COMM_WAVE_BUTTON 1073
#define IDC_RECEIPT_WAVE_BUTTON 1074
#define IDC_RECORD_NUMBER 1075
#define IDC_EXIT_YES 1076
#define IDC_BUTTON_STOP_RECORDING 1083
#define IDC_LOGOFF_YES 1084

// Strings.
#define IDS_APP_TITLE 57344
#define IDS_LOGIN_RESTART 1053
#define IDS_LOGIN_ENABLE_LOGOFF 1054
#define IDS_AUTO_RECEIVE 1057
#define IDS_AUTO_PLAY 1058
#define IDS_VIBRATOR 1059
#define IDS_ENABLE_SENDING 1063
#define IDS_ENABLE_DTMF 1064
#define IDS_ENABLE_DIALUP 1065
#define IDS_VERSION_INFO 1066
#define IDS_TITLE_CALLING 2001
#define IDS_TITLE_RECEIVING 2002
#define IDS_TITLE_MISSED 2003
#define IDS_TITLE_TALK 2006
#define IDS_TITLE_MESSAGE 2007
#define IDS_TITLE_RECEIVED_MESSAGE 2008
#define IDS_TITLE_SEND_VOICE 2009
#define IDS_TITLE_PLAY_VOICE 2010
#define IDS_TITLE_DTMF 2011
#define IDS_TITLE_CONFIRM_EXIT 2012
#define IDS_TITLE_CONFIRM_LOGOFF 2013
#define IDS_TITLE_VOLUME 2014
#define IDS_CALLING 2101
#define IDS_RECEIVING_TIME 2102
#define IDS_MISSED_TIME 2103
#define IDS_CONNECTED_TIME 2104
#define IDS_TO 2105
#define IDS_RECORDING 2106
#define IDS_FROM 2108
#define IDS_PAGE_CALL 2109
#define IDS_PAGE_NOTIFICATION 2110
#define IDS_PAGE_LOGIN 2111
#define IDS_ASK_EXIT 2112
#define IDS_TITLE_SETTINGS 2113
#define IDS_PAGE_ACTION 2114
#define IDS_ASK_LOGOFF 2115
#define IDS_NO_USER_NAME 3001
#define IDS_ERR_REGISTER 3101
#define IDS_ERR_INITIALIZE 3103
#define IDS_ERR_UNREGISTER 3104
#define IDS_ERR_RECEIVE 3105
#define IDS_ERR_SEND 3106
#define IDS_TIED_UP 3107
#define IDS_LINE_BUSY 3108
#define IDS_NOT_FOUND 3109
#define IDS_ERR_SEND_MESSAGE 3110
#define IDS_ERR_DISCONNECT 3111
#define IDS_ERR_FORWARD 3112
#define IDS_ERR_HOLD 3113
#define IDS_ERR_UNHOLD 3114
#define IDS_ERR_AUTHENTICATE 3201
#define IDS_ERR_SEND_VOICE 3203
#define IDS_ERR_GET_VOICE 3205
#define IDS_STATE_INITIALIZING 4001
#define IDS_STATE_WAITING 4002
#define IDS_STATE_CALLING 4003
#define IDS_STATE_RECEIVING 4004
#define IDS_STATE_CONNECTED 4005
#define IDS_STATE_HOLDING 4006
#define IDS_STATE_HOLDED 4007
#define IDS_STATE_OPERATING 4008
#define IDS_STATE_CALLING_HOLDING 4010
#define IDS_STATE_CONNECTED_HOLDING 4011
#define IDS_STATE_OPERATING_HOLDING 4012
#define IDS_STATE_NOT_INITIALIZED 4015
#define IDS_STATE_WAITING_HOLDING 4016
#define IDS_ERR_DTMF 4017
// Web-service request templates.
#define IDS_SOAP_CONTENT_TYPE 5001
#define IDS_SOAP_ACTION 5002
#define IDS_SOAP_ENVELOPE 5003
#define IDS_SOAP_GET_USER_DATA 5011
#define IDS_SOAP_SET_HISTORY 5012
#define IDS_SOAP_SEND_IM 5013
#define IDS_SOAP_SEND_VOICE 5014
#define IDS_SOAP_SET_PRESENCE 5015
