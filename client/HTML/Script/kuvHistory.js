// The history page: shows the two lists of Script/kuvHistoryCustom.js, which
// the client rewrites after each call, with a call link for every entry.
//
// The history script holds two functions: CreateMembers0001 fills the
// received calls (answered, rejected and missed), CreateMembers0002 the sent
// ones, newest first. Each entry is a kuvMember of a text ("YYYY/MM/DD HH:MM"
// and the peer's name) and the peer's URI; a missed call has the mark
// "missed" as well.

function kuvMember(text, uri, mark) {
  this.text = String(text);
  this.uri = String(uri);
  this.missed = mark === 'missed';
}

// The entries one function of the history script gives (none when the
// script does not define it).
function kuvHistoryGroup(create) {
  var group = { members: [] };
  if (typeof create === 'function') create(group);
  return group.members.filter(function (m) { return m instanceof kuvMember; });
}

// A command link to call the peer. Parameters of a command are separated by
// "?", so none may come from the entry. The name is percent-encoded, so the
// client reads it back exactly; the URI goes as it stands (the client keeps
// the escapes of a SIP address).
function kuvCallLink(name, uri) {
  return 'kuv://kuv.cmd/?cmd=SendCall?name=' + encodeURIComponent(name.replace(/\?/g, '')) +
         '?uri=' + uri.replace(/\?/g, '');
}

// One entry: its time, the name (as text, never as markup) and a call link.
function kuvHistoryRow(member) {
  var when = member.text.substring(0, 16);
  var name = member.text.substring(17);
  var li = document.createElement('li');
  var time = document.createElement('span');
  time.className = 'time';
  time.textContent = when;
  var peer = document.createElement('span');
  peer.className = 'peer';
  peer.textContent = name !== '' ? name : member.uri;
  var call = document.createElement('a');
  call.className = 'call';
  call.href = kuvCallLink(name, member.uri);
  call.textContent = 'Call';
  li.appendChild(time);
  li.appendChild(peer);
  li.appendChild(call);
  return li;
}

function kuvFillList(id, members) {
  var list = document.getElementById(id);
  if (!list) return;
  while (list.firstChild) list.removeChild(list.firstChild);
  members.forEach(function (m) { list.appendChild(kuvHistoryRow(m)); });
  var empty = document.getElementById(id + '-empty');
  if (empty) empty.style.display = members.length === 0 ? '' : 'none';
}

// The received list, its missed calls apart, and the sent list.
function kuvShowHistory() {
  var received = kuvHistoryGroup(window.CreateMembers0001);
  kuvFillList('received', received.filter(function (m) { return !m.missed; }));
  kuvFillList('missed', received.filter(function (m) { return m.missed; }));
  kuvFillList('sent', kuvHistoryGroup(window.CreateMembers0002));
}

// Loads the history script under a new address each time, so that a script
// the client has rewritten is never taken from a cache, then calls done.
function kuvLoadHistory(done) {
  var script = document.createElement('script');
  script.charset = 'utf-8';
  script.src = 'Script/kuvHistoryCustom.js?t=' + Date.now() + '-' + Math.random();
  script.onload = script.onerror = function () { done(); };
  document.head.appendChild(script);
}
