import { kMenuItemId, kMenuTitle, playInKorvani, playTabInKorvani } from "./korvani.js";

const api = globalThis.browser ?? globalThis.chrome;

async function createMenu() {
  await api.contextMenus.removeAll();
  api.contextMenus.create({ id: kMenuItemId, title: kMenuTitle, contexts: ["link", "page"] });
}

api.runtime.onInstalled.addListener(createMenu);
api.runtime.onStartup.addListener(createMenu);

api.contextMenus.onClicked.addListener((info, tab) => {
  if (info.menuItemId === kMenuItemId) playInKorvani(info, tab);
});

api.action.onClicked.addListener((tab) => {
  playTabInKorvani(tab);
});
