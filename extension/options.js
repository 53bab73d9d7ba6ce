import { sendToKorvani } from "./korvani.js";

document.getElementById("play").addEventListener("submit", async (event) => {
  event.preventDefault();
  const answer = await sendToKorvani(document.getElementById("address").value);
  document.getElementById("outcome").textContent = answer.ok ? "已交给Korvani" : `失败：${answer.error}`;
});
