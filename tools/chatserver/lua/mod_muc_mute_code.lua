-- A visitor (a muted occupant) who speaks in a room gets the forbidden error with code="405",
-- the legacy code clients read as "muted".
local st = require "util.stanza";

module:hook("muc-occupant-groupchat", function(event)
	local occupant = event.occupant;
	if occupant and occupant.role == "visitor" then
		-- The original body goes back with the error, so the sender can tell which message failed.
		local reply = st.reply(event.stanza);
		reply.attr.type = "error";
		local body = event.stanza:get_child("body");
		if body then reply:add_child(st.clone(body)); end
		reply:tag("error", { type = "auth", code = "405" })
			:tag("forbidden", { xmlns = "urn:ietf:params:xml:ns:xmpp-stanzas" }):up()
			:tag("text", { xmlns = "urn:ietf:params:xml:ns:xmpp-stanzas" })
			:text("You do not currently have permission to speak in this chat"):up()
		:up();
		event.origin.send(reply);
		return true;
	end
end, 60);
