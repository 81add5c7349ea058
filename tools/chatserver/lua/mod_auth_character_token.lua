-- Authentication provider: PLAIN logins whose password is a character token, checked at the
-- backend's chat verify route. The token travels as a bearer header, never in the URL (URLs are
-- logged). Every failure answers false: an error here would leave the client unanswered.
local new_sasl = require "util.sasl".new;
local http = require "net.http";
local async = require "util.async";

local verify_url = module:get_option_string("character_token_verify_url");
local cafile = module:get_option_string("character_token_cafile");
local host = module.host;

local client = http.new({
	sslctx = {
		mode = "client";
		protocol = "any";
		options = { "no_sslv2", "no_sslv3", "no_tlsv1", "no_tlsv1_1" };
		verify = { "peer", "fail_if_no_peer_cert" };
		cafile = cafile;
	};
	suppress_errors = true;
});

local function verify(username, token)
	if not verify_url or type(username) ~= "string" or type(token) ~= "string" or token == "" then
		return false;
	end
	local reply, err = async.wait_for(client:request(verify_url, {
		method = "POST";
		body = http.formencode({ { name = "user", value = username } });
		headers = { ["Authorization"] = "Bearer " .. token };
		suppress_url = true;
	}));
	if not reply then
		module:log("warn", "verify request failed: %s", tostring(err));
		return false;
	end
	return reply.code == 200;
end

local provider = {};

function provider.test_password(username, password)
	local ok, result = pcall(verify, username, password);
	if not ok then
		module:log("error", "verify raised: %s", tostring(result));
		return false;
	end
	return result == true;
end

function provider.users()
	return function() return nil; end;
end

function provider.user_exists()
	return true;
end

function provider.set_password()
	return nil, "passwords are character tokens";
end

function provider.create_user()
	return nil, "accounts come from the backend";
end

function provider.delete_user()
	return nil, "accounts come from the backend";
end

function provider.get_sasl_handler()
	return new_sasl(host, {
		plain_test = function(_, username, password)
			return provider.test_password(username, password), true;
		end;
	});
end

module:provides("auth", provider);
