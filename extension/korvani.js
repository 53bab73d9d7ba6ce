// Sends an address to Korvani through its native-messaging host, korvani-open.

const api = globalThis.browser ?? globalThis.chrome;

export const kHostName = "org.trelvane.korvani";
export const kMenuTitle = "使用无广告Korvani播放器";
export const kMenuItemId = "korvani-play";

// Resolves to korvani-open's answer: {ok: true} or {ok: false, error: "…"}.
export async function sendToKorvani(address) {
  try {
    const answer = await api.runtime.sendNativeMessage(kHostName, { url: address });
    return answer ?? { ok: false, error: "korvani-open gave no answer" };
  } catch (error) {
    return { ok: false, error: `korvani-open cannot be reached: ${error.message ?? error}` };
  }
}

// The toolbar button tells how the last hand-over went.
async function showOutcome(tab, answer) {
  const tabId = tab?.id;
  if (tabId === undefined || tabId < 0) return;
  await api.action.setBadgeText({ tabId, text: answer.ok ? "" : "!" });
  await api.action.setTitle({ tabId, title: answer.ok ? kMenuTitle : `${kMenuTitle}: ${answer.error}` });
}

// The context menu's click handler: the link under the pointer, else the page.
export async function playInKorvani(info, tab) {
  const address = info.linkUrl || info.pageUrl || tab?.url;
  const answer = await sendToKorvani(address);
  await showOutcome(tab, answer);
  return answer;
}

// The toolbar button: the current page.
export async function playTabInKorvani(tab) {
  return playInKorvani({ pageUrl: tab.url }, tab);
}
