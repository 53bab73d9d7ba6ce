// Injected into the player pane in a world of the program's own: the page's
// scripts share the DOM with this one, but not its variables, and the
// channel's transport exists only here.
(function () {
    'use strict';
    const REPORT_EVERY_MS = 1000;
    const NOTICE_MS = 8000;
    // A seek made as the metadata arrives now and then never ends in
    // Chromium: the video then neither plays nor reports. Asked again, it does.
    const RESUME_RETRY_MS = 2000;
    const RESUME_RETRIES = 3;

    let bridge = null;
    let resumeChecked = false;
    let lastReport = -Infinity;

    function finite(value) {
        return Number.isFinite(value) ? value : 0;
    }

    function clock(seconds) {
        const s = Math.floor(seconds);
        const two = n => String(n).padStart(2, '0');
        return (s >= 3600 ? Math.floor(s / 3600) + ':' : '') + two(Math.floor(s / 60) % 60) + ':' + two(s % 60);
    }

    function showNotice(video, from) {
        const host = document.createElement('div');
        host.style.cssText = 'position:fixed;left:12px;bottom:56px;z-index:2147483647';
        // Closed, so the page cannot reach the button through the host.
        const root = host.attachShadow({ mode: 'closed' });
        const box = document.createElement('div');
        box.style.cssText = 'display:flex;align-items:center;gap:8px;padding:4px 4px 4px 10px;border-radius:4px;' +
            'background:rgba(0,0,0,.75);color:#eee;font:13px sans-serif';
        const text = document.createElement('span');
        text.textContent = '已从 ' + clock(from) + ' 继续播放';
        const button = document.createElement('button');
        button.textContent = '从头播放';
        button.style.cssText = 'font:13px sans-serif;padding:3px 10px;cursor:pointer';
        button.addEventListener('click', event => {
            if (!event.isTrusted)
                return;
            video.currentTime = 0;
            host.remove();
        });
        box.append(text, button);
        root.append(box);
        (document.body || document.documentElement).append(host);
        setTimeout(() => host.remove(), NOTICE_MS);
    }

    function maybeResume(video) {
        if (!bridge || resumeChecked || !video || video.readyState < HTMLMediaElement.HAVE_METADATA)
            return;
        resumeChecked = true;
        const at = finite(bridge.resumeSeconds);
        // The program knows the saved duration; the page's own is the real one.
        if (at > 0 && at < finite(video.duration) - finite(bridge.resumeBeforeEndSeconds)) {
            video.currentTime = at;
            showNotice(video, at);
            seekAgainWhileStuck(video, at, RESUME_RETRIES);
        }
    }

    function seekAgainWhileStuck(video, at, retries) {
        setTimeout(() => {
            if (!video.seeking || retries <= 0)
                return;
            video.currentTime = at;
            seekAgainWhileStuck(video, at, retries - 1);
        }, RESUME_RETRY_MS);
    }

    function reportState(video, seeked) {
        bridge.state(finite(video.currentTime), finite(video.duration), video.paused, finite(video.playbackRate),
                     finite(video.volume), video.muted, seeked, location.href);
    }

    function onMedia(event) {
        // The page can dispatch events of its own on the same elements.
        if (!event.isTrusted || !(event.target instanceof HTMLVideoElement))
            return;
        const video = event.target;
        if (event.type === 'loadedmetadata')
            maybeResume(video);
        if (!bridge)
            return;
        if (STATE_ONLY.has(event.type)) {
            reportState(video, false);
            return;
        }
        if (event.type === 'ended') {
            reportState(video, false);
            bridge.ended(finite(video.duration), location.href);
            return;
        }
        const now = performance.now();
        if (event.type === 'timeupdate' && now - lastReport < REPORT_EVERY_MS)
            return;
        lastReport = now;
        reportState(video, event.type === 'seeked');
        bridge.progress(finite(video.currentTime), finite(video.duration), location.href);
    }

    // Changes of state that are no progress of the episode.
    const STATE_ONLY = new Set(['loadedmetadata', 'play', 'ratechange', 'volumechange', 'durationchange']);

    // Capturing on the window: media events do not bubble, and this listener
    // is in place before any of the page's own.
    for (const type of ['timeupdate', 'pause', 'seeked', 'ended', ...STATE_ONLY])
        window.addEventListener(type, onMedia, true);

    // The program's commands (the desktop's media controls), in this world:
    // the page's scripts cannot reach them, nor replace what they call.
    function onCommand(kind, value) {
        const video = document.querySelector('video');
        if (!video)
            return;
        if (kind === 'play')
            video.play().catch(() => {});
        else if (kind === 'pause')
            video.pause();
        else if (kind === 'seek')
            video.currentTime = value;
        else if (kind === 'rate') {
            // The default too: a new source for the same element keeps it.
            video.defaultPlaybackRate = value;
            video.playbackRate = value;
        }
        else if (kind === 'volume')
            video.volume = value;
        else if (kind === 'mute')
            video.muted = value !== 0;
    }

    function connect() {
        if (typeof qt === 'undefined' || !qt.webChannelTransport) {
            setTimeout(connect, 50);
            return;
        }
        new QWebChannel(qt.webChannelTransport, channel => {
            bridge = channel.objects.korvaniPlayback;
            bridge.commanded.connect(onCommand);
            const video = document.querySelector('video');
            maybeResume(video);
            if (video)
                reportState(video, false);
        });
    }
    connect();
})();
